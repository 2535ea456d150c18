// Test program: sets the labels of a UTF-8 text file on a label sheet.
//   render_labels --sheet SHEET [--start N] -o OUT.pdf LABELS.txt
//   render_labels --sheet list
// Labels are separated by an empty line; within a label, a line "--" ends
// the address lines, and the lines after it are the phone and note lines.
// Exit 0 done, 1 the PDF could not be written, 2 a usage error.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "export/label_sheet.h"
#include "export/labels_pdf.h"

namespace {

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "render_labels: %s\nusage: render_labels --sheet SHEET [--start N] -o OUT.pdf LABELS.txt\n",
               why.c_str());
  std::exit(2);
}

void RenderFile(std::ifstream& in, LabelPdf& pdf) {
  std::vector<std::string> lines;
  int addressCount = -1;
  auto flush = [&] {
    if (lines.empty()) return;
    std::vector<std::string_view> views(lines.begin(), lines.end());
    AddLabel(pdf, {views, addressCount < 0 ? static_cast<int>(views.size()) : addressCount});
    lines.clear();
    addressCount = -1;
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty())
      flush();
    else if (line == "--")
      addressCount = static_cast<int>(lines.size());
    else
      lines.push_back(line);
  }
  flush();
}

}  // namespace

int main(int argc, char** argv) {
  const char *sheetName = nullptr, *output = nullptr, *input = nullptr;
  int start = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--sheet" || arg == "--start" || arg == "-o") && i + 1 >= argc) Usage(std::string(arg) + " needs a value");
    if (arg == "--sheet")
      sheetName = argv[++i];
    else if (arg == "--start")
      start = std::atoi(argv[++i]);
    else if (arg == "-o")
      output = argv[++i];
    else
      input = argv[i];
  }
  if (!sheetName) Usage("--sheet is needed");
  if (std::strcmp(sheetName, "list") == 0) {
    std::fputs(SheetListText().c_str(), stdout);
    return 0;
  }
  LabelSheet sheet;
  try {
    sheet = ResolveSheet(sheetName);
  } catch (const Failure& e) {
    Usage(e.detail);
  }
  if (!output || !input) Usage("-o OUT.pdf and LABELS.txt are needed");
  std::ifstream in(input);
  if (!in) Usage(std::string(input) + ": cannot be read");
  try {
    LabelPdfHandle pdf = OpenLabelPdf(output, sheet, start);
    RenderFile(in, *pdf);
    FinishLabelPdf(std::move(pdf));
  } catch (const Failure& e) {
    const bool usage = e.reason == Reason::kRefused;
    if (usage)
      std::fprintf(stderr, "render_labels: %s\n", e.detail.c_str());
    else
      std::fprintf(stderr, "render_labels: %s: %s\n", e.file.typed.c_str(),
                   e.error ? std::strerror(e.error) : e.detail.c_str());
    // A half-written PDF goes; a device such as /dev/full stays.
    struct stat info;
    if (!usage && stat(output, &info) == 0 && S_ISREG(info.st_mode)) std::remove(output);
    return usage ? 2 : 1;
  }
  return 0;
}
