#include "tests/labels_pdf/book_labels.h"

#include <filesystem>
#include <fstream>
#include <sstream>

// The test's own folder, for the phonebooks and what is made from them:
// tests that run at once never share a file. It starts empty, whatever an
// earlier run left.
std::string Directory() {
  static std::string made;
  std::string folder = TempPath("books/");
  if (folder != made) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    made = folder;
  }
  return folder;
}

// Writes a phonebook into the test folder; its name there.
std::string WriteBook(const std::string& name, const std::string& bytes) {
  std::ofstream(Directory() + name, std::ios::binary) << bytes;
  return name;
}

ToolRun Export(const std::vector<std::string>& args) { return RunTool(NUMBRIX_EXPORT, args, Directory()); }

// The line numbrix-export ends a label run with.
std::string Summary(size_t made, size_t skipped, const std::string& more) {
  auto counted = [](size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  return "numbrix-export: " + counted(made, "label", "labels") + " made, " + counted(skipped, "record", "records") +
         " skipped (nothing to put on a label)" + more + "\n";
}

// Ann Lee of Springfield at `street`, with `company` when given: the label's fields alone.
FixtureRecord Addressee(const std::string& street, const std::string& company) {
  FixtureRecord r;
  r.fields = {{2, "Ann"}, {3, "Lee"}, {6, company}, {10, street}, {13, "Springfield"}, {14, "IL"}, {12, "62701"}};
  return r;
}

// Each page's lines as pdftotext -layout reads them, without their margins
// and the empty lines.
std::vector<std::vector<std::string>> LayoutPages(const std::string& pdf) {
  std::vector<std::vector<std::string>> pages(1);
  std::istringstream text(RunTool("/usr/bin/pdftotext", {"-layout", pdf, "-"}).out);
  for (std::string line; std::getline(text, line);) {
    for (; !line.empty() && line[0] == '\f'; line.erase(0, 1)) pages.emplace_back();
    size_t begin = line.find_first_not_of(' ');
    if (begin != std::string::npos) pages.back().push_back(line.substr(begin, line.find_last_not_of(' ') + 1 - begin));
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}
