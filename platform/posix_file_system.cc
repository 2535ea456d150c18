#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/path_parts.h"
#include "base/text_case.h"
#include "platform/atomic_output.h"
#include "platform/file_system.h"

namespace {

struct PosixFile : FileBackend {
  explicit PosixFile(int descriptor) : fd(descriptor) {}
  ~PosixFile() override {
    if (fd >= 0) close(fd);
  }

  int64_t ReadAt(int64_t offset, uint8_t* bytes, int64_t count) override {
    for (;;) {
      ssize_t n = pread(fd, bytes, static_cast<size_t>(count), offset);
      if (n >= 0) return n;
      if (errno != EINTR) return -errno;
    }
  }

  int Append(const uint8_t* bytes, int64_t count) override {
    return WriteAll(fd, bytes, static_cast<size_t>(count));
  }

  int64_t Size() override {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : 0;
  }

  int Close() override {
    int result = close(fd) == 0 ? 0 : errno;
    fd = -1;
    return result;
  }

  int fd;
};

// The typed name when it exists; otherwise the single entry of its directory
// that equals it but for letter case; otherwise the typed name.
std::string ResolveName(std::string_view typed) {
  std::string name(typed);
  struct stat st {};
  if (name.empty() || lstat(name.c_str(), &st) == 0) return name;
  const PathParts parts = SplitPath(name);
  std::string dir = parts.folder.empty() ? "." : std::string(parts.folder);
  std::string base(parts.name);
  if (base.empty()) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::string match;
  int matches = 0;
  while (dirent* entry = readdir(d)) {
    if (SameButAsciiCase(entry->d_name, base)) {
      match = entry->d_name;
      ++matches;
    }
  }
  closedir(d);
  if (matches != 1) return name;
  return parts.folder.empty() ? match : dir + match;
}

}  // namespace

int FileOutput::Append(const uint8_t* bytes, int64_t count) {
  return WriteAll(out.fd, bytes, static_cast<size_t>(count));
}

int64_t FileOutput::Size() {
  struct stat st {};
  return fstat(out.fd, &st) == 0 ? st.st_size : 0;
}

uint32_t PosixFileSystem::Attributes(std::string_view name) {
  struct stat st {};
  if (stat(ResolveName(name).c_str(), &st) != 0) return 0;
  uint32_t bits = 0x20;  // archive, as a DOS disk marks an ordinary file
  if (S_ISDIR(st.st_mode)) bits |= kDirectoryAttribute;
  return bits;
}

// Opened non-blocking, so a FIFO with no writer cannot hold the open; only
// a regular file is then read.
std::unique_ptr<FileBackend> PosixFileSystem::OpenRead(std::string_view name, int* error) {
  int fd = open(ResolveName(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<FileBackend> PosixFileSystem::Create(std::string_view name, CleanupRegistry& cleanup, int* error) {
  auto file = std::make_unique<FileOutput>();
  file->name = std::string(name);
  file->out.cleanup = &cleanup;
  *error = BeginOutput(file->out, name);
  if (*error) return nullptr;
  return file;
}

bool PosixFileSystem::SameFile(std::string_view a, std::string_view b) {
  struct stat sa {}, sb {};
  if (stat(ResolveName(a).c_str(), &sa) != 0) return false;
  if (stat(ResolveName(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
