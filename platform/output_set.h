// The outputs of one run, for both programs: a merge's or a case change's
// phonebook, the export's -o file or PDF, a vdir. Each is created pending
// (written beside its name, see platform/atomic_output.h) and the run's last
// step commits them all:
//   1. every output's bytes are synced (an fsync of each file);
//   2. the ending signals are held from here until the process exits, so a
//      run interrupted after this point still ends as the success it is;
//   3. each output takes its name (the renames);
//   4. each folder whose entries changed is synced, once.
// A run that ends any other way abandons every pending output: the files of
// their names stay as they were, and a run that exits non-zero has replaced
// none (but for a commit that fails part way, which says so).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/atomic_output.h"

constexpr int kMaxOutputs = 8;

// One output waiting for the commit; destroying one that did not take its
// name abandons it.
struct PendingOutput {
  virtual ~PendingOutput() = default;
  // Every byte on the disk and nothing renamed yet; 0 or an errno value.
  virtual int Sync() { return 0; }
  // Takes the output's name: the renames alone; 0 or an errno value.
  virtual int Place() = 0;
  // Removes what the output made; the file of its name stays as it was.
  virtual void Abandon() = 0;
  // The folder whose entries Place will change, to be synced after; empty:
// none. Asked before Place.
  virtual std::string ChangedFolder() const { return {}; }
  std::string name;  // as the run was given it, for its messages
};

// A folder of new files (a vdir) of the set.
struct FolderOutputs : PendingOutput {
  ~FolderOutputs() override { AbandonFolder(out); }
  int Sync() override { return SyncFolder(out); }
  int Place() override { return PlaceFolder(out); }
  void Abandon() override { AbandonFolder(out); }
  std::string ChangedFolder() const override { return PlacedIn(out); }
  FolderOutput out;
};

struct OutputSet {
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  ~OutputSet() { AbandonOutputs(*this); }
  friend void AbandonOutputs(OutputSet& set);

  // The temporary names of its outputs, for the signal handler to remove
  // (platform/break_handler.h); before `pending`, so that it outlives them.
  CleanupRegistry cleanup;
  std::unique_ptr<PendingOutput> pending[kMaxOutputs];
};

// Takes `output` into the set and returns it; nullptr (the output
// abandoned) when the set is full.
PendingOutput* AddOutput(OutputSet& set, std::unique_ptr<PendingOutput> output);

// The folder output `folder` (see BeginFolder), or nullptr and *error.
FolderOutputs* CreateFolderOutput(OutputSet& set, std::string_view folder, int* error);

// What a commit did: 0, or the errno value of the step that failed and the
// output it failed on, abandoned (outputs before it in the set may be in
// place), or the folder whose sync failed.
struct CommitResult {
  int error = 0;
  std::unique_ptr<PendingOutput> failed;
  std::string folder;
};
// Commits every pending output as above; the set is empty after, whatever
// the result (an output that could not take its name is abandoned).
CommitResult CommitOutputs(OutputSet& set);

// Abandons every pending output, as a failed run does.
void AbandonOutputs(OutputSet& set);
