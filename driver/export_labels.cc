#include "driver/export_labels.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/export_output.h"
#include "export/label_lines.h"

namespace {

bool ToStandardOutput(const char* output) { return std::strcmp(output, "-") == 0; }

}  // namespace

void BeginLabels(LabelOutput& labels, const char* output, const LabelSheet& sheet, int start) {
  bool toFile = !ToStandardOutput(output);
  int fd = toFile ? BeginFile(output) : dup(STDOUT_FILENO);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file) ThrowOutputError(toFile ? output : "standard output", std::strerror(errno));
  labels.pdf = OpenLabelPdf(file, toFile ? output : "standard output", sheet, start);
}

void AddContactLabel(LabelOutput& labels, const Contact& contact) {
  static LabelLines lines;
  static DecodedLabel decoded;
  if (!BuildLabelLines(contact, labels.withNotes, lines)) return;
  TextDecoder& decoder = *labels.decoder;
  DecodeLabel(lines, [&decoder](Bytes piece, std::string& out) { out += Decode(decoder, piece); }, decoded);
  AddLabel(*labels.pdf, {{decoded.lines, static_cast<size_t>(decoded.count)}, decoded.addressCount});
}

void FinishLabels(LabelOutput& labels, const char* output) {
  FinishLabelPdf(std::move(labels.pdf));
  if (!ToStandardOutput(output)) CommitFile(-1, output);
}
