#include "platform/output_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/break_handler.h"

namespace {

// The folders whose entries the commit changed, each synced once.
struct ChangedFolders {
  std::string names[kMaxOutputs];
  int count = 0;
  void Add(std::string name) {
    if (name.empty()) return;
    for (int i = 0; i < count; ++i)
      if (names[i] == name) return;
    names[count++] = std::move(name);
  }
};

// A file system that cannot sync a folder (EINVAL) keeps its entries as it
// keeps them: that is no failure of the run's.
int SyncFolderEntries(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  close(fd);
  return error;
}

}  // namespace

PendingOutput* AddOutput(OutputSet& set, std::unique_ptr<PendingOutput> output) {
  for (std::unique_ptr<PendingOutput>& slot : set.pending) {
    if (slot) continue;
    slot = std::move(output);
    return slot.get();
  }
  output->Abandon();
  return nullptr;
}

FolderOutputs* CreateFolderOutput(OutputSet& set, std::string_view folder, int* error) {
  auto output = std::make_unique<FolderOutputs>();
  output->name = std::string(folder);
  output->out.cleanup = &set.cleanup;
  *error = BeginFolder(output->out, folder);
  if (*error) return nullptr;
  PendingOutput* added = AddOutput(set, std::move(output));
  if (!added) *error = EMFILE;
  return static_cast<FolderOutputs*>(added);
}

CommitResult CommitOutputs(OutputSet& set) {
  CommitResult result;
  for (std::unique_ptr<PendingOutput>& output : set.pending) {
    if (!output || (result.error = output->Sync()) == 0) continue;
    result.failed = std::move(output);
    break;
  }
  ChangedFolders folders;
  if (!result.error) {
    // From the first rename on, the run is a success that only a failed
    // rename can undo: no signal may end it with another exit code.
    HoldEndingSignalsToTheEnd();
    for (std::unique_ptr<PendingOutput>& output : set.pending) {
      if (!output) continue;
      folders.Add(output->ChangedFolder());
      if ((result.error = output->Place()) == 0) continue;
      result.failed = std::move(output);
      break;
    }
  }
  // The renames are on the disk only with their folders' entries.
  for (int i = 0; i < folders.count && !result.error; ++i)
    if ((result.error = SyncFolderEntries(folders.names[i])) != 0) result.folder = folders.names[i];
  // The set is empty after: a failure abandons each output not yet placed.
  if (result.failed) result.failed->Abandon();
  AbandonOutputs(set);
  return result;
}

void AbandonOutputs(OutputSet& set) {
  for (std::unique_ptr<PendingOutput>& output : set.pending) {
    if (!output) continue;
    output->Abandon();
    output.reset();
  }
}
