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

namespace {

enum RemoveKind : int { kFree = 0, kFile, kFolderWhole, kEmptyFolder };
constexpr size_t kPathMax = kCleanupPathMax;

int Register(CleanupRegistry* cleanup, const std::string& path, RemoveKind kind) {
  if (!cleanup || path.size() >= kPathMax) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (cleanup->kinds[i] != kFree) continue;
    std::memcpy(cleanup->paths[i], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_release);
    cleanup->kinds[i] = kind;
    return i;
  }
  return -1;
}

void Unregister(CleanupRegistry* cleanup, int& slot) {
  if (cleanup && slot >= 0) cleanup->kinds[slot] = kFree;
  slot = -1;
}

// A folder's files and then the folder, with system calls alone.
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

void RemoveSlot(CleanupRegistry* cleanup, int& slot) {
  if (!cleanup || slot < 0) {
    slot = -1;
    return;
  }
  const sig_atomic_t kind = cleanup->kinds[slot];
  const char* path = cleanup->paths[slot];
  if (kind == kFile) unlink(path);
  if (kind == kFolderWhole) RemoveFolderWhole(path);
  if (kind == kEmptyFolder) rmdir(path);
  Unregister(cleanup, slot);
}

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
      out.slot = Register(out.cleanup, path, kFile);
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
      out.slot = Register(out.cleanup, path, kFile);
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

// A replacement is the file it replaces to its users: the same group and
// owner as far as this user may give them (each asked alone, so a refused
// owner keeps the group), then the same permissions (a change of owner may
// clear the set-id bits).
void KeepOwnerAndMode(int fd, const struct stat& replaced) {
  if (fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
    // Not this user's group to give: the new file keeps its own.
  }
  if (fchown(fd, replaced.st_uid, static_cast<gid_t>(-1)) != 0) {
    // Only a privileged run may give a file away.
  }
  fchmod(fd, replaced.st_mode & 07777);
}

}  // namespace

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
  Unregister(out.cleanup, out.slot);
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
  RemoveSlot(out.cleanup, out.slot);
  if (!out.temporary.empty()) unlink(out.temporary.c_str());  // one the registry had no room for
  out.temporary.clear();
}

FolderOutput::~FolderOutput() { AbandonFolder(*this); }

int BeginFolder(FolderOutput& out, std::string_view folder) {
  AbandonFolder(out);
  out.folder = std::string(folder);
  out.files = out.replaced = 0;
  out.stoppedAt.clear();
  if (out.folder.empty()) return ENOENT;
  while (out.folder.size() > 1 && out.folder.back() == '/') out.folder.pop_back();
  BreakGuard guard;
  out.made = mkdir(out.folder.c_str(), 0777) == 0;
  if (!out.made && errno != EEXIST) return errno;
  if (out.made) out.madeSlot = Register(out.cleanup, out.folder, kEmptyFolder);
  struct stat st {};
  if (stat(out.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
  return 0;
}

namespace {

// The staging folder, made at the first new file, so that a run with
// nothing to write leaves the folder untouched. A folder the run makes is
// filled beside it and renamed whole into place; an existing one gets a
// hidden folder of its own.
int OpenStaging(FolderOutput& out) {
  if (!out.staging.empty()) return 0;
  const PathParts parts = SplitPath(out.folder);
  std::string pattern = out.made ? std::string(parts.folder) + "." + std::string(parts.name) + ".numbrix-XXXXXX"
                                 : out.folder + "/.numbrix-XXXXXX";
  BreakGuard guard;
  if (!mkdtemp(pattern.data())) return errno;
  out.staging = pattern;
  out.stagingSlot = Register(out.cleanup, out.staging, kFolderWhole);
  if (out.made) {
    mode_t mask = umask(0);
    umask(mask);
    chmod(out.staging.c_str(), 0777 & ~mask);  // as the folder the run made
  }
  return 0;
}

}  // namespace

std::string StagedPath(const FolderOutput& out, std::string_view name) {
  return (out.staging.empty() ? out.folder : out.staging) + "/" + std::string(name);
}

int CreateInFolder(FolderOutput& out, std::string_view name) {
  if (int error = OpenStaging(out)) {
    errno = error;
    return -1;
  }
  int fd = open(StagedPath(out, name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fd;
  struct stat replaced {};
  if (!out.made && stat((out.folder + "/" + std::string(name)).c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
    KeepOwnerAndMode(fd, replaced);
  if (!name.empty() && name[0] != '.') ++out.files;
  return fd;
}

// Moves each new file over its name in the existing folder.
int MoveIntoFolder(FolderOutput& out) {
  DIR* dir = opendir(out.staging.c_str());
  if (!dir) return errno;
  int error = 0;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string from = StagedPath(out, entry->d_name), to = out.folder + "/" + entry->d_name;
    if (rename(from.c_str(), to.c_str()) != 0) {
      error = errno;
      out.stoppedAt = to;
      break;
    }
    if (entry->d_name[0] != '.') ++out.replaced;
  }
  closedir(dir);
  return error;
}

namespace {

constexpr unsigned kWaitWritten = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// Starts the writing of a file's bytes, or waits until they are written;
// where the file system cannot say so, a whole fsync.
int WriteOut(int fd, unsigned how) {
  if (sync_file_range(fd, 0, 0, how) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ESPIPE) return errno;
  return fsync(fd) == 0 ? 0 : errno;
}

// Waits for the oldest file of the window to be written, and closes it.
int LetGoOfOldest(FolderOutput& out) {
  int fd = out.writing[0];
  std::memmove(out.writing, out.writing + 1, sizeof(int) * static_cast<size_t>(--out.writingCount));
  int error = WriteOut(fd, kWaitWritten);
  if (close(fd) != 0 && !error) error = errno;
  return error;
}

}  // namespace

int SyncFolder(FolderOutput& out) {
  if (out.folder.empty()) return EBADF;
  if (out.staging.empty()) return 0;
  // Each new file and the staging folder, not the whole file system: a
  // sync of everything would wait for every other program's writes too.
  // A vdir holds thousands of cards, and an fsync each would commit the
  // file system's journal as often: each card was waited for until written
  // (the device's cache aside, see CloseInFolder), the last ones here; then
  // one fsync of the staging folder commits the journal and flushes the
  // device's cache for them all.
  int error = 0;
  while (out.writingCount > 0)
    if (int failed = LetGoOfOldest(out); failed && !error) error = failed;
  if (error) return error;
  int dir = open(out.staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  if (fsync(dir) != 0) error = errno;
  close(dir);
  return error;
}

int CloseInFolder(FolderOutput& out, int fd) {
  // Begun now, the writing goes on while the run makes the next cards; the
  // file is waited for and closed when kWritingWindow newer ones are.
  if (int error = WriteOut(fd, SYNC_FILE_RANGE_WRITE)) {
    close(fd);
    errno = error;
    return -1;
  }
  if (out.writingCount == FolderOutput::kWritingWindow) {
    if (int error = LetGoOfOldest(out)) {
      close(fd);
      errno = error;
      return -1;
    }
  }
  out.writing[out.writingCount++] = fd;
  return 0;
}

std::string PlacedIn(const FolderOutput& out) {
  if (!out.made) return out.folder;
  std::string_view parent = SplitPath(out.folder).folder;
  return parent.empty() ? "." : std::string(parent);
}

int CommitFolder(FolderOutput& out) {
  if (int error = SyncFolder(out)) {
    AbandonFolder(out);
    return error;
  }
  return PlaceFolder(out);
}

int PlaceFolder(FolderOutput& out) {
  if (out.folder.empty()) return EBADF;
  if (out.staging.empty()) {  // nothing new: the folder stays as it is
    Unregister(out.cleanup, out.madeSlot);
    out.made = false;
    return 0;
  }
  int error = 0;
  if (out.made) {
    // The empty folder the run made is replaced whole by the full one.
    BreakGuard guard;
    if (rename(out.staging.c_str(), out.folder.c_str()) != 0) {
      error = errno;
      out.stoppedAt = out.folder;
    } else {
      Unregister(out.cleanup, out.stagingSlot);
      Unregister(out.cleanup, out.madeSlot);
      out.staging.clear();
      out.made = false;
      out.replaced = out.files;
    }
  } else {
    error = MoveIntoFolder(out);
  }
  AbandonFolder(out);
  return error;
}

void AbandonFolder(FolderOutput& out) {
  while (out.writingCount > 0) close(out.writing[--out.writingCount]);
  // Names the registry had no room for are removed here all the same.
  if (out.stagingSlot < 0 && !out.staging.empty()) RemoveFolderWhole(out.staging.c_str());
  if (out.madeSlot < 0 && out.made) rmdir(out.folder.c_str());
  RemoveSlot(out.cleanup, out.stagingSlot);
  RemoveSlot(out.cleanup, out.madeSlot);
  out.staging.clear();
  out.made = false;
}

void RemoveUnfinishedOutputs(CleanupRegistry& registry) {
  for (int slot = 0; slot < kCleanupSlots; ++slot) {
    int s = slot;
    RemoveSlot(&registry, s);
  }
}
