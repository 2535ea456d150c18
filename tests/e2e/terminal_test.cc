// The program on a real terminal: a pseudo-terminal is its controlling
// terminal and its standard output, as when a user runs it by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program under a terminal; it is killed if a test step gives up on it.
struct TerminalRun {

  // Collects what the terminal shows until `text` appears after `from`, or
  // until `milliseconds` pass; true when it appeared.
  bool ReadUntil(const std::string& text, int milliseconds, size_t from = 0) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (text.empty() || screen.find(text, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{process.terminal, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(process.terminal, chunk, sizeof chunk);
      if (n <= 0) return false;  // the program has ended and closed the terminal
      screen.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  // The exit code, or -1 when the program is still running after the wait.
  int WaitForExit(int milliseconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) {
      if (process.Poll() >= 0) {
        // What the program wrote just before it ended may still wait in
        // the terminal: read on to the terminal's end.
        ReadUntil("\x01never written\x01", 500);
        return process.status;
      }
      ReadUntil("", 20);  // keeps the terminal drained
    }
    return -1;
  }

  // Starts the program in `directory` with the terminal as its console; its
  // standard output is the terminal too, or the file `outPath` when named.
  bool Start(const std::string& program, std::vector<std::string> args,
             const std::string& outPath = "", const std::string& directory = ".",
             std::vector<std::string> environment = {}) {
    ProcessOptions options;
    options.environment = std::move(environment);
    options.program = program;
    options.args = std::move(args);
    options.directory = directory;
    options.input = "";
    options.output = outPath;
    options.terminal = true;
    process = StartProcess(options);
    return process.pid > 0;
  }

  // Whether the program has the terminal in its key-wait mode, waiting up
  // to `milliseconds` for it.
  bool BecomesRaw(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
      if (Raw()) return true;
      ReadUntil("", 20);
    }
    return Raw();
  }

  bool Raw() {
    termios mode{};
    tcgetattr(process.terminal, &mode);
    return (mode.c_lflag & (ECHO | ICANON)) == 0;
  }

  Process process;
  std::string screen;
};

// The screen ends with `text` and a line end (the terminal may add a CR to
// it): the shell's prompt comes at the start of a line of its own.
bool EndsOnAFreshLine(const std::string& screen, const std::string& text) {
  size_t end = screen.size();
  if (end == 0 || screen[end - 1] != '\n') return false;
  --end;
  while (end > 0 && screen[end - 1] == '\r') --end;
  return end >= text.size() &&
         screen.compare(end - text.size(), text.size(), text) == 0;
}

TEST(Terminal, ClearsMovesTheCursorAndWaitsForKeysAndABreakKeepsWhatWasWritten) {
  const std::string program = NumbrixPath();
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  TerminalRun run;
  ASSERT_TRUE(run.Start(program, {"?"}));
  const std::string prompt = "(press any key to continue)";
  const std::string clear = "\x1b[2J\x1b[H";  // the console's clear, cursor to row 1, column 1
  ASSERT_TRUE(run.ReadUntil(prompt, 5000)) << run.screen;

  // The console is cleared first, then standard output gets its clear-screen
  // line (the terminal turns its LF into CR LF), then the help with its bell.
  EXPECT_EQ(run.screen.find(clear + "\x1b[2J\r\r\n\aNUMBRIX for SIDEKICK+"), 0u);

  // Nothing comes past the prompt while no key is pressed, and the key is
  // read without echo.
  size_t firstPrompt = run.screen.find(prompt) + prompt.size();
  EXPECT_FALSE(run.ReadUntil("CASE:", 700));
  EXPECT_EQ(run.screen.size(), firstPrompt);
  ASSERT_TRUE(run.BecomesRaw(5000));

  ASSERT_EQ(write(run.process.terminal, "x", 1), 1);
  ASSERT_TRUE(run.ReadUntil(prompt, 5000, firstPrompt)) << run.screen;
  EXPECT_EQ(run.screen.find(clear + "\r\r\n            CASE:", firstPrompt), firstPrompt);

  // Ctrl-C at the second page: the break ends the program with 255 and
  // gives the terminal back as it was.
  size_t secondPrompt = run.screen.find(prompt, firstPrompt) + prompt.size();
  EXPECT_FALSE(run.ReadUntil("You may", 300, secondPrompt));
  ASSERT_TRUE(run.BecomesRaw(5000));
  ASSERT_EQ(write(run.process.terminal, "\x03", 1), 1);
  EXPECT_EQ(run.WaitForExit(5000), 255);
  EXPECT_EQ(run.screen.find("You may"), std::string::npos);
  EXPECT_TRUE(EndsOnAFreshLine(run.screen, prompt)) << run.screen;
  EXPECT_FALSE(run.Raw());

  // Standard output redirected to a file: the screen is left alone and no
  // key is awaited; the file holds the whole help.
  ScratchDir dir;
  const std::string outPath = dir.path + "/out";
  TerminalRun redirected;
  ASSERT_TRUE(redirected.Start(program, {"?"}, outPath));
  EXPECT_EQ(redirected.WaitForExit(5000), 0);
  EXPECT_EQ(redirected.screen, "");
  const std::string out = dir.Read("out");
  EXPECT_EQ(out.find("NUMBRIX for SIDEKICK+"), 0u);
  EXPECT_NE(out.find("writes a new phonebook and never writes over one of its inputs."), std::string::npos);
  EXPECT_EQ(out.find_first_of("\x1b\a"), std::string::npos);

  // A case change counts its records on row 5, under the title box: each
  // count lands right after the cursor move, and the cursor then goes to
  // row 6, column 1, where the completion box follows.
  FixtureRecord record;
  record.index = "smith";
  dir.Write("PHONE.ADR", BuildPhonebook({record, record}));
  TerminalRun job;
  ASSERT_TRUE(job.Start(program, {"PHONE.ADR", "/CU"}, "", dir.path));
  EXPECT_EQ(job.WaitForExit(5000), 0);
  EXPECT_TRUE(std::regex_search(job.screen, std::regex("\xD9\r\r\n\x1b\\[5;1Hcopied 1\x1b\\[6;1H"
                                                       "\x1b\\[5;1Hcopied 2\x1b\\[6;1H\xDA")))
      << job.screen;

  // With the report going to a file, the screen gets nothing at all.
  TerminalRun quiet;
  ASSERT_TRUE(quiet.Start(program, {"PHONE.ADR", "/CU"}, outPath, dir.path));
  EXPECT_EQ(quiet.WaitForExit(5000), 0);
  EXPECT_EQ(quiet.screen, "");
}

// q, Q and Esc leave the help at once with exit code 0, the cursor at the
// start of a fresh line; an arrow key, which begins with Esc too, turns the
// page like any other key.
TEST(Terminal, HelpLeavesAtOnceOnQOrEsc) {
  const std::string prompt = "(press any key to continue)";
  for (const char* key : {"q", "Q", "\x1b"}) {
    SCOPED_TRACE(key);
    TerminalRun run;
    ASSERT_TRUE(run.Start(NumbrixPath(), {"--help"}));
    ASSERT_TRUE(run.ReadUntil(prompt, 5000)) << run.screen;
    ASSERT_TRUE(run.BecomesRaw(5000));
    ASSERT_EQ(write(run.process.terminal, "\x1b[B", 3), 3);  // the down arrow
    size_t first = run.screen.find(prompt) + prompt.size();
    ASSERT_TRUE(run.ReadUntil(prompt, 5000, first)) << run.screen;
    EXPECT_NE(run.screen.find("CASE:", first), std::string::npos);
    ASSERT_TRUE(run.BecomesRaw(5000));
    ASSERT_EQ(write(run.process.terminal, key, 1), 1);
    EXPECT_EQ(run.WaitForExit(5000), 0);
    EXPECT_TRUE(EndsOnAFreshLine(run.screen, prompt)) << run.screen;
    EXPECT_EQ(run.screen.find("You may"), std::string::npos);
    EXPECT_FALSE(run.Raw());
  }
}

// A signal from outside during a key wait ends the program as a typed
// Ctrl-C does: the terminal gets its settings back first, and the cursor a
// fresh line.
TEST(Terminal, EndingSignalDuringAKeyWaitRestoresTheTerminal) {
  for (auto [signal, code] : {std::pair{SIGINT, 255}, {SIGTERM, 143}, {SIGHUP, 129}}) {
    SCOPED_TRACE(signal);
    TerminalRun run;
    ASSERT_TRUE(run.Start(NumbrixPath(), {"?"}));
    ASSERT_TRUE(run.BecomesRaw(5000)) << run.screen;
    run.process.Signal(signal);
    EXPECT_EQ(run.WaitForExit(5000), code);
    EXPECT_TRUE(EndsOnAFreshLine(run.screen, "(press any key to continue)")) << run.screen;
    termios mode{};
    ASSERT_EQ(tcgetattr(run.process.terminal, &mode), 0);
    EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | ISIG), tcflag_t(ECHO | ICANON | ISIG));
  }
}

// On a UTF-8 terminal the listing shows the characters the code page 437
// bytes stand for; a terminal of another character set gets the bytes but
// those it would take as controls (128 to 159 among them), as '?'.
TEST(Terminal, Utf8TerminalShowsFramesNoteMarkAndAccentedLetters) {
  FixtureRecord record;
  record.index = "M\x81LLER";  // u with diaeresis
  record.name = "Caf\x82";      // e with acute accent
  record.note = "a note";
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({record}));
  TerminalRun utf8;
  ASSERT_TRUE(utf8.Start(NumbrixPath(), {"PHONE.ADR"}, "", dir.path, {"LC_ALL=C.UTF-8"}));
  EXPECT_EQ(utf8.WaitForExit(5000), 0);
  for (const char* shown : {"\u250C\u2500\u2500", "\u2510\r\n\u2502 Listing", "\u2261M\u00FCLLER", "Caf\u00E9"})
    EXPECT_NE(utf8.screen.find(shown), std::string::npos) << shown << " in " << utf8.screen;
  EXPECT_EQ(utf8.screen.find('\xDA'), std::string::npos);

  TerminalRun latin;
  ASSERT_TRUE(latin.Start(NumbrixPath(), {"PHONE.ADR"}, "", dir.path, {"LC_ALL=C"}));
  EXPECT_EQ(latin.WaitForExit(5000), 0);
  EXPECT_NE(latin.screen.find("\xF0M?LLER"), std::string::npos) << latin.screen;
}

// A name heading that holds a terminal's sequences (OSC 52 sets the
// clipboard, CSI clears the screen) does not drive the terminal in any
// locale: each control byte shows as a stand-in. A file gets the DOS bytes.
TEST(Terminal, PhonebookTextNeverDrivesTheTerminal) {
  FixtureRecord record = Person("EVIL");
  record.name = "\x1B]52;c;aGk=\x07\x1B[2J\x9B" "31mEve";
  record.fields.back().second = record.name;  // the City, for the dump and the labels
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({record}));
  for (auto [locale, shown] : {std::pair{"LC_ALL=C", "?]52;c;aGk=??[2J?31mEve"},
                               {"LC_ALL=C.UTF-8", "\uFFFD]52;c;aGk=\uFFFD\uFFFD[2J\u00A231mEve"}}) {
    SCOPED_TRACE(locale);
    for (const char* job : {"", "/L", "/D", "/DC"}) {
      std::vector<std::string> args{"PHONE.ADR"};
      if (*job) args.push_back(job);
      TerminalRun run;
      ASSERT_TRUE(run.Start(NumbrixPath(), args, "", dir.path, {locale}));
      EXPECT_EQ(run.WaitForExit(5000), 0);
      EXPECT_NE(run.screen.find(shown), std::string::npos) << job << ": " << run.screen;
      // The program's own sequences alone: the clears, and the bell at the end.
      const std::string own = "\x1b[2J\x1b[H\x1b[2J";
      EXPECT_EQ(run.screen.find(own), 0u);
      EXPECT_EQ(run.screen.find_first_of("\x1b\x9b", own.size()), std::string::npos) << job << ": " << run.screen;
      EXPECT_EQ(run.screen.find('\a'), run.screen.size() - 1) << job << ": " << run.screen;
    }
  }
  TerminalRun redirected;
  const std::string outPath = dir.path + "/out";
  ASSERT_TRUE(redirected.Start(NumbrixPath(), {"PHONE.ADR", "/L"}, outPath, dir.path, {"LC_ALL=C"}));
  EXPECT_EQ(redirected.WaitForExit(5000), 0);
  EXPECT_NE(dir.Read("out").find(record.name), std::string::npos);
}

}  // namespace
