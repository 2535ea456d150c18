// What the fuzz targets share: a whole run of the program in-process, on a
// MemoryFileSystem with a silent console and standard output in memory, and
// the checks every run must pass whatever its input.
//
// A failed check is a finding: it prints what failed and aborts, in the
// libFuzzer build and in the replay build alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/run_context.h"

struct FuzzRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  bool plain = false;   // --plain: no box on standard output, the error on standard error
  bool listed = false;  // --codepage list: the list is the output
};

// The command line is split by the program's own rules.
FuzzRun RunCommand(std::string_view commandLine, MemoryFileSystem& files);

[[noreturn]] void Finding(const char* what, const FuzzRun* run = nullptr);
inline void Require(bool condition, const char* what, const FuzzRun* run = nullptr) {
  if (!condition) Finding(what, run);
}

// The run ended one of the program's ways: the completion box (exit 0), the
// help (exit 0, only when `helpAllowed`), an "ERROR: " box (exit 1) or the
// run-time error report line with its own number as the exit code.
void RequireOrderlyEnd(const FuzzRun& run, bool helpAllowed = false);

// One job on a fuzzed phonebook. The first input byte picks the job's words
// from a table, the rest is the phonebook A.ADR; the words follow "A.ADR ".
// Checks the orderly end and that A.ADR is byte-equal after the run.
struct JobRow {
  const char* words;
};
FuzzRun FuzzJob(const uint8_t* data, size_t size, const JobRow* rows, size_t rowCount,
                MemoryFileSystem& files);
template <size_t N>
FuzzRun FuzzJob(const uint8_t* data, size_t size, const JobRow (&rows)[N], MemoryFileSystem& files) {
  return FuzzJob(data, size, rows, N, files);
}
inline std::string_view PhonebookOf(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
}

// Runs `step` on a fresh run, with a silent console and
// standard output thrown away, as a job runs below the driver.
void RunBelowDriver(const std::function<void(Run&)>& step);

// The bytes of a phonebook's text items that a case change may touch: for
// each byte of the file, true when it lies in the text of item 1 or 2, or
// in a field text of item 6 (not its lead byte, tags or zero bytes). Empty
// when the file is not a well-formed phonebook: a header block, then whole
// records of six items that fill them exactly, and nothing after.
struct TextMap {
  bool wellFormed = false;
  std::string item;   // per byte: 0 outside every item, else the item number
  std::string text;   // per byte: 1 for letters a case change may touch
  std::string phone;  // per byte: 1 inside the text of a Phone field (tag 4)
};
TextMap MapTextItems(std::string_view phonebook);
