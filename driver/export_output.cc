#include "driver/export_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/path_parts.h"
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

void OpenOutputFile(AtomicOutput& file, const char* name) {
  int error = BeginOutput(file, name);
  if (!error) return;
  if (!file.folderFailed) FailOn(Reason::kCannotCreateOutput, ExportFileName(name), error);
  Failure failure;
  failure.reason = Reason::kCannotCreateIn;
  failure.error = error;
  failure.file = ExportFileName(name);
  failure.detail = SplitPath(file.target).folder;
  if (failure.detail.empty()) failure.detail = "./";
  Fail(std::move(failure));
}

void CommitOutputFile(AtomicOutput& file, const char* name) {
  CloseExportOutput();
  if (int error = CommitOutput(file)) FailWriting(name, error);
}

void OpenVdir(FolderOutput& vdir, const char* dir) {
  if (int error = BeginFolder(vdir, dir)) FailWriting(dir, error);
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

void CommitVdir(FolderOutput& vdir) {
  CloseExportOutput();
  const long long cards = vdir.files;
  int error = CommitFolder(vdir);
  if (!error) return;
  Failure failure;
  failure.reason = Reason::kCommitStopped;
  failure.error = error;
  failure.file = ExportFileName(vdir.stoppedAt.empty() ? vdir.folder : vdir.stoppedAt);
  failure.at = vdir.replaced;
  failure.of = cards;
  Fail(std::move(failure));
}

void CloseExportOutput() {
  if (int error = CloseStandardOutput()) FailOn(Reason::kWriteFailed, FileName{}, error);
}
