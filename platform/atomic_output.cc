#include "platform/atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/path_parts.h"
#include "platform/break_handler.h"
#include "platform/output_cleanup.h"

namespace {

constexpr size_t kPathMax = kCleanupPathMax;

std::string FolderOf(const std::string& path) {
  std::string_view folder = SplitPath(path).folder;
  return folder.empty() ? "." : std::string(folder);
}

// The file a name reaches through its symbolic links, whether it exists or
// not; ELOOP when the links do not end.
int LinkTarget(std::string path, std::string& target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = path;
      return 0;
    }
    char link[kPathMax];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return errno;
    std::string next(link, static_cast<size_t>(n));
    path = next[0] == '/' || path.find('/') == std::string::npos ? next : FolderOf(path) + next;
  }
  return ELOOP;
}

// A fresh hidden name in `folder`: the process number and a count keep it
// apart from the user's files and from other runs.
std::string FreshName(const std::string& folder) {
  // Process-wide as the process number beside it: two output sets of one
  // process still draw distinct names.
  static unsigned count = 0;
  std::string dir = folder == "." ? "" : folder;
  return dir + ".numbrix-" + std::to_string(getpid()) + "-" + std::to_string(count++) + ".tmp";
}

// An unnamed file in the folder, when the file system makes them and the
// kernel can link one by its descriptor.
int OpenUnnamed(const std::string& folder) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// A named temporary file, registered for removal before a signal can meet
// it unregistered.
int OpenNamed(AtomicOutput& out, const std::string& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    BreakGuard guard;
    std::string path = FreshName(folder);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out.temporary = path;
      out.slot = RegisterCleanup(out.cleanup, path, kCleanupFile);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Gives the unnamed file a fresh name beside its target.
int LinkUnnamed(AtomicOutput& out) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", out.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    BreakGuard guard;
    std::string path = FreshName(FolderOf(out.target));
    if (linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      out.temporary = path;
      out.slot = RegisterCleanup(out.cleanup, path, kCleanupFile);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int Fail(AtomicOutput& out, int error) {
  AbandonOutput(out);
  return error;
}

}  // namespace

int RegisterCleanup(CleanupRegistry* cleanup, const std::string& path, CleanupKind kind) {
  if (!cleanup || path.size() >= kPathMax) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (cleanup->kinds[i] != kCleanupFree) continue;
    std::memcpy(cleanup->paths[i], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_release);
    cleanup->kinds[i] = kind;
    return i;
  }
  return -1;
}

void UnregisterCleanup(CleanupRegistry* cleanup, int& slot) {
  if (cleanup && slot >= 0) cleanup->kinds[slot] = kCleanupFree;
  slot = -1;
}

void RemoveFolderWhole(const char* path) {
  int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // Scratch, not state: the handler that may share it ends the process and
    // never returns to a walk it interrupted.
    alignas(8) static char entries[16384];
    for (long n; (n = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
      for (long at = 0; at < n;) {
        auto* entry = reinterpret_cast<struct dirent64*>(entries + at);
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) unlinkat(dir, name, 0);
        at += entry->d_reclen;
      }
    }
    close(dir);
  }
  rmdir(path);
}

void RemoveCleanupSlot(CleanupRegistry* cleanup, int& slot) {
  if (!cleanup || slot < 0) {
    slot = -1;
    return;
  }
  const sig_atomic_t kind = cleanup->kinds[slot];
  const char* path = cleanup->paths[slot];
  if (kind == kCleanupFile) unlink(path);
  if (kind == kCleanupFolderWhole) RemoveFolderWhole(path);
  if (kind == kCleanupEmptyFolder) rmdir(path);
  UnregisterCleanup(cleanup, slot);
}

void KeepOwnerAndMode(int fd, const struct stat& replaced) {
  if (fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
    // Not this user's group to give: the new file keeps its own.
  }
  if (fchown(fd, replaced.st_uid, static_cast<gid_t>(-1)) != 0) {
    // Only a privileged run may give a file away.
  }
  fchmod(fd, replaced.st_mode & 07777);
}

AtomicOutput::~AtomicOutput() { AbandonOutput(*this); }

int BeginOutput(AtomicOutput& out, std::string_view name) {
  AbandonOutput(out);
  out.inPlace = out.synced = out.folderFailed = false;
  out.target.clear();
  if (name.empty()) return ENOENT;
  if (name.back() == '/') return EISDIR;
  struct stat st {};
  // A device or a FIFO cannot be replaced: it is written as it stands. The
  // kernel follows links that readlink cannot (/dev/stdout on a pipe).
  if (stat(std::string(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    out.target = std::string(name);
    out.fd = open(out.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    out.inPlace = true;
    return out.fd < 0 ? errno : 0;
  }
  if (int error = LinkTarget(std::string(name), out.target)) return error;
  bool exists = stat(out.target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) return EEXIST;  // replaced by another kind since
  // A file the user may not write is not replaced either.
  if (exists && access(out.target.c_str(), W_OK) != 0) return errno;
  const std::string folder = FolderOf(out.target);
  out.fd = OpenUnnamed(folder);
  if (out.fd < 0) out.fd = OpenNamed(out, folder);
  if (out.fd < 0) {
    out.folderFailed = true;
    return errno;
  }
  if (exists) KeepOwnerAndMode(out.fd, st);
  return 0;
}

int SyncOutput(AtomicOutput& out) {
  if (out.fd < 0) return EBADF;
  // A FIFO or a terminal cannot be synced, and need not be.
  if (!out.synced && fsync(out.fd) != 0 && !(out.inPlace && errno == EINVAL)) return Fail(out, errno);
  out.synced = true;
  return 0;
}

int PlaceOutput(AtomicOutput& out) {
  if (out.fd < 0) return EBADF;
  if (out.temporary.empty() && !out.inPlace)
    if (int error = LinkUnnamed(out)) return Fail(out, error);
  int fd = out.fd;
  out.fd = -1;
  if (close(fd) != 0) return Fail(out, errno);
  if (!out.inPlace && rename(out.temporary.c_str(), out.target.c_str()) != 0) return Fail(out, errno);
  UnregisterCleanup(out.cleanup, out.slot);
  out.temporary.clear();
  return 0;
}

int CommitOutput(AtomicOutput& out) {
  if (int error = SyncOutput(out)) return error;
  return PlaceOutput(out);
}

std::string PlacedIn(const AtomicOutput& out) { return out.inPlace || out.target.empty() ? "" : FolderOf(out.target); }

void AbandonOutput(AtomicOutput& out) {
  if (out.fd >= 0) close(out.fd);
  out.fd = -1;
  RemoveCleanupSlot(out.cleanup, out.slot);
  if (!out.temporary.empty()) unlink(out.temporary.c_str());  // one the registry had no room for
  out.temporary.clear();
}

void RemoveUnfinishedOutputs(CleanupRegistry& registry) {
  for (int slot = 0; slot < kCleanupSlots; ++slot) {
    int s = slot;
    RemoveCleanupSlot(&registry, s);
  }
}
