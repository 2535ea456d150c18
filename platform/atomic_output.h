// One safe output for both programs: a file that takes its name only when
// it is whole and on the disk, and a folder of files (a vdir) whose new
// files appear only at the end.
//
// The rule: a run that ends in any other way than success leaves every
// output it was asked to write as it was (never replaced, never cut, no
// stray file beside it); a finished output has every byte written, synced
// and in place.
//
// A regular file is written to an unnamed file in the target's folder
// (O_TMPFILE), linked to a fresh name and renamed over the target only at
// the commit, so a killed run leaves nothing; where the file system refuses
// unnamed files, a hidden named one takes its place. A device or a FIFO is
// written where it stands; a symbolic link is written through, to its
// target. Every name that a failure or a signal must remove is kept in the
// registry of the output's set, which the signal handler empties with
// system calls alone.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/block_io.h"

// The names to remove when a run ends before its outputs are committed:
// fixed slots of fixed buffers, so that the signal handler reads them with
// no allocation. A slot's kind is set only after its path is whole, and
// cleared before the slot is used again; the kinds lie apart from the
// paths, so a set that registers nothing touches one line of it.
constexpr int kCleanupSlots = 16;
constexpr size_t kCleanupPathMax = 4096;
struct CleanupRegistry {
  volatile sig_atomic_t kinds[kCleanupSlots] = {};
  char paths[kCleanupSlots][kCleanupPathMax];
};

struct AtomicOutput {
  AtomicOutput() = default;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  ~AtomicOutput();  // abandons an output that was not committed

  int fd = -1;              // where the bytes go, while the output is open
  bool inPlace = false;     // a device or FIFO, written as it stands
  bool synced = false;      // SyncOutput succeeded
  bool folderFailed = false;  // BeginOutput could not create a file in the folder
  // Where the named temporary file is kept for the signal handler (the set's
  // registry); without one it is removed only when abandoned.
  CleanupRegistry* cleanup = nullptr;
  int slot = -1;            // its slot there
  std::string target;       // the file the name reaches through its links
  std::string temporary;    // the named temporary file, when there is one
};

// Opens the output `name`; an existing file it replaces gives it its mode,
// and its owner and group as far as the run may set them. Returns 0 or an
// errno value: ENOENT for an empty
// name, EISDIR for a folder, ELOOP for a link loop, EACCES (and the like)
// for an existing file the user may not write, or the error of creating a
// file in the target's folder (then folderFailed is set).
int BeginOutput(AtomicOutput& out, std::string_view name);
// Puts the bytes on the disk; returns 0 or an errno value, and abandons
// the output when it fails.
int SyncOutput(AtomicOutput& out);
// Closes the synced output and puts the file in place (the rename alone);
// returns 0 or an errno value, and abandons the output when a step fails.
int PlaceOutput(AtomicOutput& out);
// SyncOutput (unless it ran) and PlaceOutput.
int CommitOutput(AtomicOutput& out);
// The folder whose entry PlaceOutput changes; empty for a device or a FIFO.
std::string PlacedIn(const AtomicOutput& out);
// Closes the output and removes its temporary file; the file of its name
// stays as it was. Doing nothing for an output not open.
void AbandonOutput(AtomicOutput& out);

// A folder of new files (a vdir). A folder the run makes is built under a
// hidden name beside it and takes its name whole at the commit; in a folder
// that exists the files are made in a hidden folder inside it and each is
// moved over its name (an atomic replacement) at the commit.
struct FolderOutput {
  FolderOutput() = default;
  FolderOutput(const FolderOutput&) = delete;
  FolderOutput& operator=(const FolderOutput&) = delete;
  ~FolderOutput();  // abandons a folder output that was not committed

  std::string folder;   // the folder as named
  std::string staging;  // where the new files are made
  bool made = false;    // the run made the folder
  CleanupRegistry* cleanup = nullptr;  // as AtomicOutput's
  int stagingSlot = -1;
  int madeSlot = -1;
  // Hidden files (a caller's bookkeeping) move with the others but are not
  // counted.
  int64_t files = 0;     // files made in the staging folder
  int64_t replaced = 0;  // files moved into the folder by the commit so far
  std::string stoppedAt;  // the path a failed commit could not put in place
  // The newest files, whose writing has begun: each is waited for when
  // this many newer ones are, or at the sync.
  static constexpr int kWritingWindow = 64;
  int writing[kWritingWindow] = {};
  int writingCount = 0;
};

// Opens the folder output, making the folder when it is not there; returns
// 0 or an errno value (ENOTDIR for a name that is no folder).
int BeginFolder(FolderOutput& out, std::string_view folder);
// Creates the new file `name` in the staging folder, with the mode, owner
// and group of the file it replaces; returns its descriptor, or -1 with
// errno set (EEXIST: a second file of that name).
int CreateInFolder(FolderOutput& out, std::string_view name);
// Hands over a new file of the folder output once written: its writing to
// the disk begins, and it is closed when written; returns 0 or -1 with
// errno set (the descriptor closed either way).
int CloseInFolder(FolderOutput& out, int fd);
// The staging folder's path of the new file `name`, for a caller that
// places it itself.
std::string StagedPath(const FolderOutput& out, std::string_view name);
// Puts every new file, and the staging folder's entries, on the disk (an
// fsync of each); returns 0 or an errno value.
int SyncFolder(FolderOutput& out);
// Moves the synced files into place (the renames alone); returns 0 or an
// errno value. After a failure in a folder that existed, `replaced` files
// are already in place; a folder the run made is removed whole.
int PlaceFolder(FolderOutput& out);
// SyncFolder and PlaceFolder.
int CommitFolder(FolderOutput& out);
// The folder whose entries PlaceFolder changes: the folder, or the one
// that holds it when the run made it.
std::string PlacedIn(const FolderOutput& out);
// Removes what the folder output made (the staging folder, and the folder
// when the run made it).
void AbandonFolder(FolderOutput& out);

// Removes every name of the registry: the temporary files of unfinished
// outputs, the staging folders and the folders a run made.
// Async-signal-safe: the signal handler calls it before the process ends.
void RemoveUnfinishedOutputs(CleanupRegistry& registry);
