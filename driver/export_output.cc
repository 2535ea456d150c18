#include "driver/export_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base/path_parts.h"
#include "platform/standard_streams.h"

void EndExport(int code, const char* format, ...) {
  ExportExit end{code, {}};
  va_list args;
  va_start(args, format);
  std::vsnprintf(end.message, sizeof end.message, format, args);
  va_end(args);
  throw end;
}

void DrainToTarget(ByteOut& out) {
  const OutputTarget& target = *static_cast<const OutputTarget*>(out.target);
  if (int error = WriteAll(target.fd, out.data, out.used)) EndExport(1, "%s: %s", target.name, std::strerror(error));
  out.used = 0;
}

void OpenOutputFile(AtomicOutput& file, const char* name) {
  int error = BeginOutput(file, name);
  if (!error) return;
  if (!file.folderFailed) EndExport(1, "%s: cannot open output file: %s", name, std::strerror(error));
  std::string_view folder = SplitPath(file.target).folder;
  if (folder.empty()) folder = "./";
  EndExport(1, "%s: cannot create a file in %.*s: %s", name, static_cast<int>(folder.size()), folder.data(),
            std::strerror(error));
}

void CommitOutputFile(AtomicOutput& file, const char* name) {
  CloseExportOutput();
  if (int error = CommitOutput(file)) EndExport(1, "%s: %s", name, std::strerror(error));
}

void OpenVdir(FolderOutput& vdir, const char* dir) {
  if (int error = BeginFolder(vdir, dir)) EndExport(1, "%s: %s", dir, std::strerror(error));
}

int CreateCard(FolderOutput& vdir, const char* fileName) {
  int fd = CreateInFolder(vdir, fileName);
  // Two contacts with one UID (phonebooks of the same name from two
  // folders) would otherwise leave only the second card.
  if (fd < 0 && errno == EEXIST)
    EndExport(1, "%s: two contacts have this UID: are two phonebooks of the same name given?", fileName);
  if (fd < 0) EndExport(1, "%s: %s", StagedPath(vdir, fileName).c_str(), std::strerror(errno));
  return fd;
}

void CommitVdir(FolderOutput& vdir) {
  CloseExportOutput();
  const long long cards = vdir.files;
  int error = CommitFolder(vdir);
  if (!error) return;
  const char* where = vdir.stoppedAt.empty() ? vdir.folder.c_str() : vdir.stoppedAt.c_str();
  if (vdir.replaced > 0)
    EndExport(1, "%s: %s; %lld of the %lld cards were replaced before it stopped, the others are as they were",
              where, std::strerror(error), static_cast<long long>(vdir.replaced), cards);
  EndExport(1, "%s: %s; no card was replaced", where, std::strerror(error));
}

void CloseExportOutput() {
  if (int error = CloseStandardOutput()) EndExport(1, "write error: %s", std::strerror(error));
}
