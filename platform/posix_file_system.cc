#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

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
    while (count > 0) {
      ssize_t n = write(fd, bytes, static_cast<size_t>(count));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return ENOSPC;
      bytes += n;
      count -= n;
    }
    return 0;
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

// An output written to a temporary file beside its target: it takes the
// target's name at Close, once its bytes are on the disk, and is removed
// when the job does not finish, so the file of that name stays as it was.
struct TemporaryOutput : PosixFile {
  TemporaryOutput(int descriptor, std::string temporary, std::string destination)
      : PosixFile(descriptor), path(std::move(temporary)), target(std::move(destination)) {}
  ~TemporaryOutput() override {
    if (fd >= 0) Abandon();
  }
  int Close() override {
    int error = fsync(fd) == 0 ? 0 : errno;
    int closed = PosixFile::Close();
    if (!error) error = closed;
    if (!error && rename(path.c_str(), target.c_str()) != 0) error = errno;
    if (error) unlink(path.c_str());
    return error;
  }
  void Abandon() override {
    PosixFile::Close();
    unlink(path.c_str());
  }
  const char* TemporaryPath() const override { return path.c_str(); }
  std::string path;
  std::string target;
};

// The file a name reaches through its symbolic links, whether it exists or
// not; the name itself when it is no link.
std::string LinkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return path;
    link.resize(static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

// A fresh name in the target's directory, created with O_EXCL so that it
// never takes a file that is there; the leading dot and the process number
// keep it apart from the user's files.
int CreateTemporary(const std::string& target, std::string& path, int* error) {
  size_t slash = target.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = dir + ".numbrix-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  *error = errno;
  return -1;
}

// The typed name when it exists; otherwise the single entry of its directory
// that equals it but for letter case; otherwise the typed name.
std::string ResolveName(std::string_view typed) {
  std::string name(typed);
  struct stat st {};
  if (name.empty() || lstat(name.c_str(), &st) == 0) return name;
  size_t slash = name.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty()) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::string match;
  int matches = 0;
  while (dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, base.c_str()) == 0) {
      match = entry->d_name;
      ++matches;
    }
  }
  closedir(d);
  if (matches != 1) return name;
  return slash == std::string::npos ? match : dir + match;
}

}  // namespace

uint32_t PosixFileSystem::Attributes(std::string_view name) {
  struct stat st {};
  if (stat(ResolveName(name).c_str(), &st) != 0) return 0;
  uint32_t bits = 0x20;  // archive, as a DOS disk marks an ordinary file
  if (S_ISDIR(st.st_mode)) bits |= kDirectoryAttribute;
  return bits;
}

// Opened non-blocking, so a FIFO with no writer cannot hold the open; only
// a regular file is then read.
FileBackend* PosixFileSystem::OpenRead(std::string_view name, int* error) {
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
  return new PosixFile(fd);
}

FileBackend* PosixFileSystem::Create(std::string_view name, int* error) {
  std::string target = LinkTarget(std::string(name));
  struct stat st {};
  bool exists = stat(target.c_str(), &st) == 0;
  if (target.empty() || (exists && S_ISDIR(st.st_mode))) {
    *error = target.empty() ? ENOENT : EISDIR;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO cannot be replaced: it is written as it stands.
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    return new PosixFile(fd);
  }
  // A file the user may not write is not replaced either.
  if (exists && access(target.c_str(), W_OK) != 0) {
    *error = errno;
    return nullptr;
  }
  std::string path;
  int fd = CreateTemporary(target, path, error);
  if (fd < 0) return nullptr;
  if (exists) fchmod(fd, st.st_mode & 07777);  // the replaced file's permissions
  return new TemporaryOutput(fd, path, target);
}

bool PosixFileSystem::SameFile(std::string_view a, std::string_view b) {
  struct stat sa {}, sb {};
  if (stat(ResolveName(a).c_str(), &sa) != 0) return false;
  if (stat(ResolveName(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
