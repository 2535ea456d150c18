#include "driver/export_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

void ThrowOutputError(const char* name, const char* message) {
  OutputError error{};
  std::snprintf(error.name, sizeof error.name, "%s", name);
  std::snprintf(error.message, sizeof error.message, "%s", message);
  throw error;
}

namespace {

char temporaryFile[4096];  // the -o file's temporary name, while there is one
char stagingDir[4096];     // the vdir's hidden folder, while there is one
char createdVdir[4096];    // the vdir, when this run made it

// The staging folder's files and the folder itself, with system calls
// alone, so that the signal handler may call it too.
void RemoveStaging() {
  int dir = open(stagingDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) static char entries[16384];
    for (;;) {
      long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        auto* entry = reinterpret_cast<struct dirent64*>(entries + at);
        if (entry->d_name[0] != '.') unlinkat(dir, entry->d_name, 0);
        at += entry->d_reclen;
      }
    }
    close(dir);
  }
  rmdir(stagingDir);
  stagingDir[0] = 0;
  if (createdVdir[0]) rmdir(createdVdir);  // only while it is still empty
  createdVdir[0] = 0;
}

// An interrupted export removes what it made, as a failed one does.
void OnSignal(int signal) {
  if (temporaryFile[0]) unlink(temporaryFile);
  if (stagingDir[0]) RemoveStaging();
  _exit(128 + signal);
}

// A signal that was ignored when the program started (nohup, a background
// job) stays ignored.
void CatchSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Moves every file of the staging folder into `to`.
void EmptyStaging(const char* to) {
  DIR* dir = opendir(stagingDir);
  if (!dir) return;
  char from[8192], target[8192];
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::snprintf(from, sizeof from, "%s/%s", stagingDir, entry->d_name);
    std::snprintf(target, sizeof target, "%s/%s", to, entry->d_name);
    if (rename(from, target) != 0) {
      closedir(dir);
      ThrowOutputError(target, std::strerror(errno));
    }
  }
  closedir(dir);
}

}  // namespace

void DrainToTarget(ByteOut& out) {
  OutputTarget& target = *static_cast<OutputTarget*>(out.target);
  size_t done = 0;
  while (done < out.used) {
    ssize_t n = write(target.fd, out.data + done, out.used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowOutputError(target.name, std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  out.used = 0;
}

int BeginFile(const char* name) {
  std::string_view path(name);
  size_t slash = path.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? "." : path.substr(0, slash);
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (dir.empty()) dir = "/";
  if (dir.size() + base.size() + 16 > sizeof temporaryFile) ThrowOutputError(name, "file name too long");
  std::snprintf(temporaryFile, sizeof temporaryFile, "%.*s/.%.*s.XXXXXX", static_cast<int>(dir.size()),
                dir.data(), static_cast<int>(base.size()), base.data());
  CatchSignals();
  int fd = mkstemp(temporaryFile);
  if (fd < 0) {
    temporaryFile[0] = 0;
    char message[600];
    std::snprintf(message, sizeof message, "cannot create a file in %.*s/: %s",
                  static_cast<int>(dir.size()), dir.data(), std::strerror(errno));
    ThrowOutputError(name, message);
  }
  // mkstemp makes the file private; an export is made as any new file is,
  // and one that replaces a file keeps that file's permissions.
  struct stat old;
  if (stat(name, &old) == 0 && S_ISREG(old.st_mode)) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  return fd;
}

void CommitFile(int fd, const char* name) {
  // On the disk before the rename, so a crash never leaves an empty file
  // where the old one was.
  if (fd >= 0 && fsync(fd) != 0 && errno != EINVAL) ThrowOutputError(name, std::strerror(errno));
  if (fd >= 0 && close(fd) != 0) ThrowOutputError(name, std::strerror(errno));
  if (rename(temporaryFile, name) != 0) ThrowOutputError(name, std::strerror(errno));
  temporaryFile[0] = 0;
}

void BeginVdir(const char* dir) {
  if (mkdir(dir, 0777) == 0) {
    std::snprintf(createdVdir, sizeof createdVdir, "%s", dir);
  } else if (errno != EEXIST) {
    ThrowOutputError(dir, std::strerror(errno));
  }
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) ThrowOutputError(dir, "not a directory");
  std::snprintf(stagingDir, sizeof stagingDir, "%s/.numbrix-export.XXXXXX", dir);
  if (!mkdtemp(stagingDir)) {
    stagingDir[0] = 0;
    char message[600];
    std::snprintf(message, sizeof message, "cannot create a file in it: %s", std::strerror(errno));
    ThrowOutputError(dir, message);
  }
  CatchSignals();
}

int CreateVdirFile(const char* fileName) {
  char path[8192];
  std::snprintf(path, sizeof path, "%s/%s", stagingDir, fileName);
  // Two contacts with one UID (phonebooks of the same name from two
  // folders) would otherwise leave only the second card.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST)
    ThrowOutputError(fileName, "two contacts have this UID: are two phonebooks of the same name given?");
  if (fd < 0) ThrowOutputError(path, std::strerror(errno));
  return fd;
}

void CommitVdir(const char* dir) {
  EmptyStaging(dir);
  rmdir(stagingDir);
  stagingDir[0] = 0;
  createdVdir[0] = 0;
}

void AbandonOutputs() {
  if (temporaryFile[0]) unlink(temporaryFile);
  temporaryFile[0] = 0;
  if (stagingDir[0]) RemoveStaging();
}
