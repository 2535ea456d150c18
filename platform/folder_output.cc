// A folder's new files made in a staging folder beside it and moved in at
// the commit, their writing begun as each is closed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/path_parts.h"
#include "platform/atomic_output.h"
#include "platform/break_handler.h"
#include "platform/output_cleanup.h"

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
  if (out.made) out.madeSlot = RegisterCleanup(out.cleanup, out.folder, kCleanupEmptyFolder);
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
  out.stagingSlot = RegisterCleanup(out.cleanup, out.staging, kCleanupFolderWhole);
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
    UnregisterCleanup(out.cleanup, out.madeSlot);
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
      UnregisterCleanup(out.cleanup, out.stagingSlot);
      UnregisterCleanup(out.cleanup, out.madeSlot);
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
  RemoveCleanupSlot(out.cleanup, out.stagingSlot);
  RemoveCleanupSlot(out.cleanup, out.madeSlot);
  out.staging.clear();
  out.made = false;
}
