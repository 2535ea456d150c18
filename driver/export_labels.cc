#include "driver/export_labels.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/export_output.h"
#include "driver/label_module.h"

namespace {

bool ToStandardOutput(const char* output) { return !output || std::strcmp(output, "-") == 0; }

// "1 label", "2 labels".
std::string Counted(unsigned long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t kProgressAfterNs = 1'000'000'000, kProgressEveryNs = 100'000'000;

// "numbrix-export: page 12, 250 labels" over the last such line, on a
// terminal, from a second into the run on and at most ten times a second.
void ShowProgress(LabelOutput& labels) {
  if (!labels.toTerminal || (labels.made & 15) != 0) return;
  int64_t now = SteadyNs();
  if (now - labels.begunNs < kProgressAfterNs || now - labels.shownNs < kProgressEveryNs) return;
  labels.shownNs = now;
  unsigned long long page = (labels.firstSlot + labels.made - 1) / static_cast<unsigned>(labels.perPage) + 1;
  std::fprintf(stderr, "\rnumbrix-export: page %llu, %s", page, Counted(labels.made, "label", "labels").c_str());
  std::fflush(stderr);
}

// The summary, or a failure's message, takes the progress line's place.
void ClearProgress(LabelOutput& labels) {
  if (labels.shownNs != 0) std::fputs("\r\x1b[K", stderr);
  labels.shownNs = 0;
}

// A renderer's step that failed goes on up as the failure it gave.
void Rendered(bool done, Failure& failure) {
  if (!done) Fail(std::move(failure));
}

}  // namespace

LabelOutput::~LabelOutput() {
  ClearProgress(*this);
  if (pdf) api->drop(pdf);
}

void BeginLabels(LabelOutput& labels, OutputSet& outputs, const char* output, const LabelSheet& sheet, int start,
                 const std::function<void()>& beforePages) {
  labels.api = LoadLabelRenderer();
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
  labels.perPage = LabelsPerPage(sheet);
  labels.firstSlot = start - 1;
  labels.toTerminal = isatty(STDERR_FILENO);
  labels.begunNs = SteadyNs();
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
  ShowProgress(labels);
}

std::string FinishLabels(LabelOutput& labels) {
  LabelPdf* pdf = labels.pdf;
  labels.pdf = nullptr;
  Failure failure;
  ClearProgress(labels);
  Rendered(labels.api->finish(pdf, failure), failure);
  std::string summary = "numbrix-export: " + Counted(labels.made, "label", "labels") + " made, " +
                        Counted(labels.skipped, "record", "records") + " skipped (nothing to put on a label)";
  if (labels.withNotes) summary += ", " + Counted(labels.notesCut, "note", "notes") + " cut for want of room";
  if (labels.addressesCut)
    summary += ", " + Counted(labels.addressesCut, "address", "addresses") + " cut even at the smallest size";
  return summary;
}
