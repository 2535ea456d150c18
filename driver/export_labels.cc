#include "driver/export_labels.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/path_parts.h"
#include "driver/export_output.h"

#ifndef NUMBRIX_LABELS_MODULE_DIR
#define NUMBRIX_LABELS_MODULE_DIR "."
#endif

namespace {

bool ToStandardOutput(const char* output) { return !output || std::strcmp(output, "-") == 0; }

// "1 label", "2 labels".
std::string Counted(unsigned long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The module beside the program (the build tree), else where the install
// puts it, relative to the program's folder.
const LabelPdfApi* LoadRenderer() {
  char program[4096];
  ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  program[n > 0 ? n : 0] = 0;
  const std::string_view programFolder = SplitPath(program).folder;
  const char* error = "the program's folder is not known";
  for (const char* folder : {".", NUMBRIX_LABELS_MODULE_DIR}) {
    if (programFolder.empty()) break;
    char path[8192];
    std::snprintf(path, sizeof path, "%.*s%s/%s", static_cast<int>(programFolder.size()), programFolder.data(), folder,
                  kLabelPdfModule);
    if (void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
      if (auto entry = reinterpret_cast<const LabelPdfApi* (*)()>(dlsym(module, kLabelPdfEntry))) return entry();
    }
    error = dlerror();
  }
  Failure failure;
  failure.reason = Reason::kCannotOpenInput;
  failure.file = ExportFileName(kLabelPdfModule);
  failure.detail = error ? error : "cannot be loaded";
  Fail(std::move(failure));
}

// A renderer's step that failed goes on up as the failure it gave.
void Rendered(bool done, Failure& failure) {
  if (!done) Fail(std::move(failure));
}

}  // namespace

LabelOutput::~LabelOutput() {
  if (pdf) api->drop(pdf);
}

void BeginLabels(LabelOutput& labels, OutputSet& outputs, const char* output, const LabelSheet& sheet, int start,
                 const std::function<void()>& beforePages) {
  labels.api = LoadRenderer();
  bool toFile = !ToStandardOutput(output);
  if (toFile) labels.file = &OpenOutputFile(outputs, output);
  beforePages();
  // The renderer closes a copy of the descriptor; the safe output keeps
  // its own, to sync and commit.
  const char* name = toFile ? output : "standard output";
  int fd = dup(toFile ? labels.file->fd : STDOUT_FILENO);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file) FailWriting(name, errno);
  Failure failure;
  labels.pdf = labels.api->open(file, name, sheet, start, failure);
  Rendered(labels.pdf != nullptr, failure);
}

void AddContactLabel(LabelOutput& labels, const Contact& contact) {
  LabelLines& lines = labels.lines;
  DecodedLabel& decoded = labels.decoded;
  if (!BuildLabelLines(contact, labels.withNotes, lines)) {
    ++labels.skipped;
    return;
  }
  TextDecoder& decoder = *labels.decoder;
  DecodeLabel(lines, [&decoder](ByteSpan piece, std::string& out) { out += Decode(decoder, piece); }, decoded);
  LabelFit fit{};
  Failure failure;
  Rendered(labels.api->add(*labels.pdf, {{decoded.lines, static_cast<size_t>(decoded.count)}, decoded.addressCount}, fit,
                           failure),
           failure);
  ++labels.made;
  labels.notesCut += fit.noteCut;
  labels.addressesCut += fit.addressCut;
}

std::string FinishLabels(LabelOutput& labels) {
  LabelPdf* pdf = labels.pdf;
  labels.pdf = nullptr;
  Failure failure;
  Rendered(labels.api->finish(pdf, failure), failure);
  std::string summary = "numbrix-export: " + Counted(labels.made, "label", "labels") + " made, " +
                        Counted(labels.skipped, "record", "records") + " skipped (nothing to put on a label)";
  if (labels.withNotes) summary += ", " + Counted(labels.notesCut, "note", "notes") + " cut for want of room";
  if (labels.addressesCut)
    summary += ", " + Counted(labels.addressesCut, "address", "addresses") + " cut even at the smallest size";
  return summary;
}
