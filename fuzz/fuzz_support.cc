#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/driver.h"
#include "cmdline/command_line.h"
#include "platform/console.h"
#include "platform/output_sink.h"
#include "platform/report_stream.h"
#include "platform/run_context.h"
#include "tests/fixture/expected_output.h"

namespace {

struct MemoryOutput : OutputSink {
  bool IsTerminal() override { return false; }
  int Write(const uint8_t* bytes, size_t count) override {
    text.append(reinterpret_cast<const char*>(bytes), count);
    return 0;
  }
  std::string text;
};

// The help ends with its closing page; its last line is the same whatever
// the command line was, so the first run that shows the help records it.
bool EndsLikeHelp(const FuzzRun& run) {
  if (run.out.rfind("NUMBRIX for SIDEKICK+", 0) != 0) return false;
  static std::string closing;
  if (closing.empty()) {
    MemoryFileSystem none;
    closing = RunCommand("?", none).out;
    size_t lastLine = closing.rfind("\r\n", closing.size() - 3);
    closing = closing.substr(lastLine == std::string::npos ? 0 : lastLine);
  }
  return EndsWith(run.out, closing);
}

int32_t Int32At(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

size_t Uint16At(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}

// Marks the field texts of an address item whose content is [begin, end):
// the lead byte, then entries of a tag, a text and a zero byte.
void MapAddressItem(std::string_view bytes, size_t begin, size_t end, TextMap& map) {
  size_t k = begin + 1;
  while (k < end) {
    bool phone = bytes[k] == 4;
    ++k;  // the tag
    for (; k < end && bytes[k] != 0; ++k) {
      map.text[k] = 1;
      if (phone) map.phone[k] = 1;
    }
    ++k;  // the zero byte
  }
}

}  // namespace

FuzzRun RunCommand(std::string_view commandLine, MemoryFileSystem& files) {
  MemoryOutput out, err;
  NullConsole console;
  FuzzRun run;
  const CommandWords words = SplitCommandLine(commandLine);
  run.plain = words.plain;
  run.listed = words.codePageGiven && words.codePage == "list";
  run.exitCode = RunProgram(words, files, Platform{&console, &out, &err});
  run.out = std::move(out.text);
  run.err = std::move(err.text);
  return run;
}

void Finding(const char* what, const FuzzRun* run) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  if (run) {
    std::fprintf(stderr, "exit code %d; last output bytes:\n", run->exitCode);
    size_t from = run->out.size() > 400 ? run->out.size() - 400 : 0;
    std::fwrite(run->out.data() + from, 1, run->out.size() - from, stderr);
    std::fputc('\n', stderr);
  }
  std::abort();
}

void RequireOrderlyEnd(const FuzzRun& run, bool helpAllowed) {
  const std::string& out = run.out;
  if (run.listed && run.exitCode == 0) {
    Require(EndsWith(out, "\n"), "--codepage list without its list", &run);
  } else if (run.plain && run.exitCode != 0 && run.exitCode != 2) {
    // The report alone on standard output; why it ended on standard error.
    Require(!EndsWith(out, "\xD9\r\n\r\n\r\n") &&
                (run.err.find("numbrix: ERROR: ") != std::string::npos ||
                 run.err.find("numbrix: Runtime error ") != std::string::npos || run.exitCode == kReaderGoneCode),
            "a plain run ended without its line on standard error, or with a box", &run);
  } else if (run.plain && run.exitCode == 0) {
    Require(!EndsWith(out, kDone), "a plain run ended with the completion box", &run);
  } else if (run.exitCode == 0) {
    Require(EndsWith(out, kDone) || (helpAllowed && EndsLikeHelp(run)),
            "exit code 0 without the completion box", &run);
  } else if (run.exitCode == 1) {
    size_t box = out.rfind("\r\n\r\n\xDA");
    Require(box != std::string::npos && out.find("\xB3 ERROR: ", box) != std::string::npos &&
                EndsWith(out, "\xD9\r\n\r\n\r\n"),
            "exit code 1 without the error box at the end", &run);
  } else if (run.exitCode == 2) {
    // A usage error is one line on standard error; the report is not begun.
    Require(out.empty(), "exit code 2 with a report on standard output", &run);
  } else if (run.exitCode >= 100 && run.exitCode <= 255) {
    char code[32];
    std::snprintf(code, sizeof code, "Runtime error %03d at ", run.exitCode);
    size_t line = out.rfind(code);
    Require(line != std::string::npos && EndsWith(out, ".\r\n") &&
                out.find("\r\n", line) == out.size() - 2,
            "run-time error code without its report line at the end", &run);
  } else {
    Finding("an exit code the program never gives", &run);
  }
}

FuzzRun FuzzJob(const uint8_t* data, size_t size, const JobRow* rows, size_t rowCount,
                MemoryFileSystem& files) {
  if (size == 0) return {};
  const JobRow& row = rows[data[0] % rowCount];
  std::string phonebook(PhonebookOf(data, size));
  files.Put("A.ADR", phonebook);
  FuzzRun run = RunCommand(std::string("A.ADR ") + row.words, files);
  RequireOrderlyEnd(run);
  Require(files.Get("A.ADR") == phonebook, "the input phonebook was changed", &run);
  return run;
}

void RunBelowDriver(const std::function<void(Run&)>& step) {
  NullConsole console;
  struct : OutputSink {
    bool IsTerminal() override { return false; }
    int Write(const uint8_t*, size_t) override { return 0; }
  } out;
  auto run = std::make_unique<Run>(Platform{&console, &out});
  OpenStandardOutput(*run, run->report);
  step(*run);
}

TextMap MapTextItems(std::string_view bytes) {
  TextMap map;
  map.item.assign(bytes.size(), 0);
  map.text.assign(bytes.size(), 0);
  map.phone.assign(bytes.size(), 0);
  if (bytes.size() < 4) return map;
  int64_t header = Int32At(bytes, 0);
  if (header < 4 || header > static_cast<int64_t>(bytes.size())) return map;
  size_t pos = static_cast<size_t>(header);
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) return map;
    int64_t length = Int32At(bytes, pos);
    if (length < 20 || length > static_cast<int64_t>(bytes.size() - pos)) return map;
    size_t trailer = pos + static_cast<size_t>(length) - 4;
    size_t p = pos + 4;
    for (char item = 1; item <= 6; ++item) {
      if (p + 2 > trailer) return map;
      size_t n = Uint16At(bytes, p);
      if (n < 2 || p + n > trailer) return map;
      std::memset(map.item.data() + p, item, n);
      if (item == 1 || item == 2) std::memset(map.text.data() + p + 2, 1, n - 2);
      if (item == 6 && n > 2) MapAddressItem(bytes, p + 2, p + n, map);
      p += n;
    }
    if (p != trailer) return map;
    pos += static_cast<size_t>(length);
  }
  map.wellFormed = true;
  return map;
}
