#include "driver/export_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// An interrupted export removes its temporary file, as a failed one does.
void OnSignal(int signal) {
  if (temporaryFile[0]) unlink(temporaryFile);
  _exit(128 + signal);
}

void CatchSignals() {
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGHUP, OnSignal);
}

// Moves (or with `to` null, removes) every file of the staging folder.
void EmptyStaging(const char* to) {
  DIR* dir = opendir(stagingDir);
  if (!dir) return;
  char from[8192], target[8192];
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::snprintf(from, sizeof from, "%s/%s", stagingDir, entry->d_name);
    if (!to) {
      unlink(from);
      continue;
    }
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
  // mkstemp makes the file private; an export is made as any new file is.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

void CommitFile(int fd, const char* name) {
  if (fd >= 0 && close(fd) != 0) ThrowOutputError(name, std::strerror(errno));
  if (rename(temporaryFile, name) != 0) ThrowOutputError(name, std::strerror(errno));
  temporaryFile[0] = 0;
}

void BeginVdir(const char* dir) {
  if (mkdir(dir, 0777) != 0 && errno != EEXIST) ThrowOutputError(dir, std::strerror(errno));
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) ThrowOutputError(dir, "not a directory");
  std::snprintf(stagingDir, sizeof stagingDir, "%s/.numbrix-export.XXXXXX", dir);
  if (!mkdtemp(stagingDir)) {
    stagingDir[0] = 0;
    char message[600];
    std::snprintf(message, sizeof message, "cannot create a file in it: %s", std::strerror(errno));
    ThrowOutputError(dir, message);
  }
}

int CreateVdirFile(const char* fileName) {
  char path[8192];
  std::snprintf(path, sizeof path, "%s/%s", stagingDir, fileName);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowOutputError(path, std::strerror(errno));
  return fd;
}

void CommitVdir(const char* dir) {
  EmptyStaging(dir);
  rmdir(stagingDir);
  stagingDir[0] = 0;
}

void AbandonOutputs() {
  if (temporaryFile[0]) unlink(temporaryFile);
  temporaryFile[0] = 0;
  if (stagingDir[0]) {
    EmptyStaging(nullptr);
    rmdir(stagingDir);
    stagingDir[0] = 0;
  }
}
