// What numbrix-export refuses before it begins a PDF of labels: a run with
// no font that can be drawn, and a renderer module that is damaged, cut
// short, no library or not to be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixture/process.h"
#include "tests/labels_pdf/book_labels.h"

namespace {

// Without a font that can be drawn (fontconfig's configuration empty, or
// too few files may be open to read it) the run is refused and nothing is
// made, where it made labels of no text. With one file more the font is
// found, or refused, but never left out of the PDF.
TEST(ExportLabels, WithoutAFontNothingIsMade) {
  std::string book = WriteBook("ONE.ADR", BuildPhonebook({Addressee("12 Oak Road")}));
  std::filesystem::create_directories(Directory() + "no-fonts");
  const std::string refused =
      "numbrix-export: DejaVu Sans (the labels' font): cannot be loaded: fontconfig gives no font that draws it; "
      "install it (Debian: fonts-dejavu-core), or see that FONTCONFIG_FILE names a configuration that has it and "
      "that enough files may be open (ulimit -n)\n";
  const struct {
    const char* name;
    std::string environment;
    int openFiles;  // 0: as the test's
    bool refusedAlways;
  } cases[] = {
      {"an empty configuration", "FONTCONFIG_FILE=" + Directory() + "no-fonts", 0, true},
      {"five open files", "", 5, true},
      {"six open files", "", 6, false},
  };
  for (const auto& c : cases) {
    // The sanitizers' own checks need files of their own: with so few, they fail first.
    if (kAddressSanitizer && c.openFiles) continue;
    std::string pdf = TempPath("font.pdf");
    std::filesystem::remove(pdf);
    ProcessOptions run;
    run.program = NUMBRIX_EXPORT;
    run.args = {"--sheet", "a4-3x7", "-o", pdf, book};
    if (c.openFiles) {  // counted from the three standard streams alone
      for (int fd = 3; fd < 64; ++fd) run.closedDescriptors.push_back(fd);
      run.program = "/bin/sh";
      run.args.insert(run.args.begin(), {"-c", "ulimit -n " + std::to_string(c.openFiles) + " && exec \"$0\" \"$@\"",
                                         NUMBRIX_EXPORT});
    }
    if (!c.environment.empty()) run.environment = {c.environment};
    run.directory = Directory();
    run.error = TempPath("font.err");
    int code = RunProcess(run);
    std::ifstream errorFile(run.error);
    std::string error(std::istreambuf_iterator<char>(errorFile), {});
    if (c.refusedAlways || code != 0) {
      EXPECT_EQ(code, 1) << c.name << ": " << error;
      EXPECT_NE(error.find(refused), std::string::npos) << c.name << ": " << error;
      EXPECT_FALSE(std::filesystem::exists(pdf)) << c.name;
    } else {
      EXPECT_NE(RunTool("/usr/bin/pdffonts", {pdf}).out.find("DejaVuSans"), std::string::npos) << c.name;
      EXPECT_EQ(Joined(Words(pdf)), "Ann Lee 12 Oak Road Springfield, IL 62701") << c.name;
    }
  }
}

// A module of the renderer that is damaged, cut short, no library or not
// to be read is named with what is wrong with it and what to do, before it
// is mapped (a module cut short crashed the run with SIGBUS) and before any
// PDF is begun. The program runs from a folder of its own, beside the module.
TEST(ExportLabels, ADamagedModuleIsNamedWithWhatIsWrong) {
  const std::string module = (std::filesystem::path(NUMBRIX_EXPORT).parent_path() / "numbrix-labels-pdf.so").string();
  std::ifstream in(module, std::ios::binary);
  const std::string whole(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(whole.size(), 4096u);
  const std::string folder = Directory() + "installed/", program = folder + "numbrix-export";
  const std::string placed = folder + "numbrix-labels-pdf.so", half = std::to_string(whole.size() / 2);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(NUMBRIX_EXPORT, program, std::filesystem::copy_options::overwrite_existing);
  std::string book = WriteBook("ONE.ADR", BuildPhonebook({Addressee("12 Oak Road")}));
  const std::string mend = "; install numbrix again to mend it\n";
  const struct {
    const char* name;
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {"half written", [&] { std::ofstream(placed, std::ios::binary) << whole.substr(0, whole.size() / 2); },
       placed + ": the label sheets' renderer is damaged: cut short: it has " + half + " bytes where its contents run to " +
           std::to_string(whole.size()) + mend},
      {"its header alone", [&] { std::ofstream(placed, std::ios::binary) << whole.substr(0, 40); },
       placed + ": the label sheets' renderer is damaged: cut short: it has 40 bytes where its contents run to 64" + mend},
      {"no library", [&] { std::ofstream(placed) << "not a library\n"; },
       placed + ": the label sheets' renderer is damaged: it is not a library (it does not begin as ELF files do)" + mend},
      {"a folder", [&] { std::filesystem::create_directory(placed); },
       placed + ": the label sheets' renderer is not a regular file" + mend},
      {"a program, not a module", [&] { std::filesystem::copy_file(NUMBRIX_EXPORT, placed); },
       placed + ": the label sheets' renderer cannot be loaded: " + placed + ": "},
      {"none", [] {},
       "numbrix-labels-pdf.so: the label sheets' renderer is neither beside the program nor in ../lib/numbrix from it: "
       "numbrix-export was built or installed without cairo and Pango; install it again with them to make label sheets\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(placed);
    c.make();
    std::string pdf = folder + "labels.pdf";
    ToolRun run = RunTool(program, {"--sheet", "a4-3x7", "-o", pdf, book}, Directory());
    EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.out;
    EXPECT_EQ(run.out.rfind("numbrix-export: " + c.message, 0), 0u) << c.name << ": " << run.out;
    EXPECT_FALSE(std::filesystem::exists(pdf)) << c.name;
  }
  // Not to be read: only where the tests do not run as root, whom no mode stops.
  std::ofstream(placed, std::ios::binary) << whole;
  std::filesystem::permissions(placed, std::filesystem::perms::none);
  if (geteuid() != 0) {
    ToolRun run = RunTool(program, {"--sheet", "a4-3x7", "-o", folder + "labels.pdf", book}, Directory());
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.out, "numbrix-export: " + placed + ": the label sheets' renderer cannot be read: Permission denied; "
                       "give it read permission (chmod a+r) or install numbrix again\n");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
