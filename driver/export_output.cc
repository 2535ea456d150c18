#include "driver/export_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/path_parts.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

FileName ExportFileName(std::string_view path) { return {MakeShortString(path), std::string(path)}; }

void FailWriting(std::string_view name, int error) { FailOn(Reason::kWriteFailed, ExportFileName(name), error); }

void FailUsage(std::string text) { FailSaying(Reason::kBadCommand, std::move(text)); }

void FailRefused(std::string text) { FailSaying(Reason::kRefused, std::move(text)); }

void DrainToTarget(ByteOut& out) {
  const OutputTarget& target = *static_cast<const OutputTarget*>(out.target);
  if (int error = WriteAll(target.fd, out.data, out.used)) FailWriting(target.name, error);
  out.used = 0;
}

AtomicOutput& OpenOutputFile(OutputSet& outputs, const char* name) {
  auto file = std::make_unique<FileOutput>();
  file->name = name;
  AtomicOutput& out = file->out;
  out.cleanup = &outputs.cleanup;
  if (int error = BeginOutput(out, name)) {
    // A folder that refuses a new file is named: the output's own name may be fine.
    if (!out.folderFailed) FailOn(Reason::kCannotCreateOutput, ExportFileName(name), error);
    Failure failure;
    failure.reason = Reason::kCannotCreateIn;
    failure.error = error;
    failure.file = ExportFileName(name);
    failure.detail = SplitPath(out.target).folder;
    if (failure.detail.empty()) failure.detail = "./";
    Fail(std::move(failure));
  }
  if (!AddOutput(outputs, std::move(file))) FailWriting(name, EMFILE);
  return out;
}

FolderOutput& OpenVdir(OutputSet& outputs, const char* dir) {
  int error = 0;
  FolderOutputs* vdir = CreateFolderOutput(outputs, dir, &error);
  if (!vdir) FailWriting(dir, error);
  return vdir->out;
}

int CreateCard(FolderOutput& vdir, const char* fileName) {
  int fd = CreateInFolder(vdir, fileName);
  // Two contacts with one UID (phonebooks of the same name from two
  // folders) would otherwise leave only the second card.
  if (fd < 0 && errno == EEXIST) {
    Failure failure;
    failure.reason = Reason::kWriteFailed;
    failure.file = ExportFileName(fileName);
    failure.detail = "two contacts have this UID: are two phonebooks of the same name given?";
    Fail(std::move(failure));
  }
  if (fd < 0) FailWriting(StagedPath(vdir, fileName), errno);
  return fd;
}

void CommitExportOutputs(OutputSet& outputs) {
  CloseExportOutput();
  CommitResult committed = CommitOutputs(outputs);
  if (!committed.error) return;
  if (!committed.failed) FailWriting(committed.folder, committed.error);
  const auto* vdir = dynamic_cast<const FolderOutputs*>(committed.failed.get());
  if (!vdir) FailWriting(committed.failed->name, committed.error);
  Failure failure;
  failure.reason = Reason::kCommitStopped;
  failure.error = committed.error;
  failure.file = ExportFileName(vdir->out.stoppedAt.empty() ? vdir->out.folder : vdir->out.stoppedAt);
  failure.at = vdir->out.replaced;
  failure.of = vdir->out.files;
  Fail(std::move(failure));
}

void CloseExportOutput() {
  if (int error = CloseStandardOutput()) FailOn(Reason::kWriteFailed, FileName{}, error);
}
