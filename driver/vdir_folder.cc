/*
 * Prepares, locks, sweeps and reads the folder of a vdir sync, and tells the steps and conflicts
 * met in it. Apart from MakeParents, entries are reached relative to the folder's descriptor,
 * without following links. ClearStaging cannot tell a live run's staging folder from a dead one's,
 * so it belongs after LockFolder has shut other runs out.
 */
#include "driver/vdir_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/export_output.h"
#include "driver/failure_words.h"
#include "platform/block_io.h"

namespace {

// A staging folder a killed run left: ".numbrix-" and six more bytes.
bool IsStaging(int dirFd, const char* name) {
  struct stat st;
  // The 15 is the prefix's 9 and the 6 more. A plain file named .numbrix-export fits both name
  // tests; the directory test keeps it out.
  return std::strncmp(name, ".numbrix-", 9) == 0 && std::strlen(name) == 15 &&
         fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Leaves the last part to the caller: a/b/c/ is cut to a/b, then a and a/b are made. Starting at 1
// passes over a leading slash.
void MakeParents(const char* dir) {
  std::string path(dir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  path.resize(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) FailWriting(part, errno);
  }
}

// The lock lives with the returned descriptor, so the caller must keep it open. The kernel
// releases it when a run is killed, and the file left behind blocks nobody.
int LockFolder(int dirFd, const char* dir) {
  int fd = openat(dirFd, kVdirLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) FailWriting(VdirPath(dir, kVdirLockName), errno);
  if (!S_ISREG(st.st_mode)) FailRefused(VdirPath(dir, kVdirLockName) + ": not a regular file; remove it and run again");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      FailRefused(std::string(dir) +
                  ": another numbrix-export or numbrix-import is syncing this folder (it holds " + kVdirLockName +
                  "); run again when it is done");
    FailWriting(VdirPath(dir, kVdirLockName), errno);
  }
  return fd;
}

void ClearStaging(int dirFd) {
  DIR* folder = fdopendir(dup(dirFd));
  if (!folder) return;
  rewinddir(folder);  // the duplicate shares the folder's offset
  // Names are gathered first, so that the folder is not changed while it is being read.
  std::vector<std::string> left;
  while (dirent* entry = readdir(folder))
    if (IsStaging(dirFd, entry->d_name)) left.push_back(entry->d_name);
  closedir(folder);
  for (const std::string& name : left) {
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* staged = fd >= 0 ? fdopendir(fd) : nullptr) {
      while (dirent* entry = readdir(staged))
        if (entry->d_name[0] != '.') unlinkat(fd, entry->d_name, 0);
      // This closes fd as well, which fdopendir took over.
      closedir(staged);
    }
    unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
  }
}

// Returns 0 with the whole file in `bytes`, -1 when there is none, and 1 when it cannot be used:
// not regular, over `limit`, or not read in full. The limit is checked before memory is taken.
int ReadFolderFile(int dirFd, const char* name, uint64_t limit, std::vector<uint8_t>& bytes) {
  if (dirFd < 0) return -1;  // a folder the run makes
  int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? -1 : 1;
  struct stat st;
  size_t got = 0;
  int result = 1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit) {
    bytes.resize(static_cast<size_t>(st.st_size));
    if (ReadAll(fd, bytes.data(), bytes.size(), got) == 0 && got == bytes.size()) result = 0;
  }
  close(fd);
  return result;
}

void SayStep(const VdirSync& sync, const char* what, std::string_view name) {
  if (sync.options.dryRun) PrintShown("%s %.*s\n", what, static_cast<int>(name.size()), name.data());
}

void NoteConflict(VdirSync& sync, std::string_view name, const char* how) {
  ++sync.conflicts;
  PrintError("numbrix-export: conflict: %s: %s; both left as they are\n", VdirPath(sync.dir, name).c_str(), how);
}
