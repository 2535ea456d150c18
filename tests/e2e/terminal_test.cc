// The program on a real terminal: a pseudo-terminal is its controlling
// terminal and its standard output, as when a user runs it by hand.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The built program stands beside the tests' directory.
std::string ProgramPath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/numbrix";
}

// The program under a terminal; it is killed if a test step gives up on it.
struct TerminalRun {
  ~TerminalRun() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Collects what the terminal shows until `text` appears after `from`, or
  // until `milliseconds` pass; true when it appeared.
  bool ReadUntil(const std::string& text, int milliseconds, size_t from = 0) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (text.empty() || screen.find(text, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(master, chunk, sizeof chunk);
      if (n <= 0) return false;  // the program has ended and closed the terminal
      screen.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  // The exit code, or -1 when the program is still running after the wait.
  int WaitForExit(int milliseconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ReadUntil("", 20);  // keeps the terminal drained
    }
    return -1;
  }

  bool Raw() {
    termios mode{};
    tcgetattr(master, &mode);
    return (mode.c_lflag & (ECHO | ICANON)) == 0;
  }

  pid_t pid = -1;
  int master = -1;
  std::string screen;
};

TEST(Terminal, HelpClearsTheScreenAndWaitsForAKeyBeforeEachPage) {
  const std::string program = ProgramPath();
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  TerminalRun run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  run.pid = forkpty(&run.master, nullptr, nullptr, &size);
  ASSERT_GE(run.pid, 0);
  if (run.pid == 0) {
    execl(program.c_str(), "numbrix", "?", static_cast<char*>(nullptr));
    _exit(127);
  }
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
  EXPECT_TRUE(run.Raw());

  ASSERT_EQ(write(run.master, "x", 1), 1);
  ASSERT_TRUE(run.ReadUntil(prompt, 5000, firstPrompt)) << run.screen;
  EXPECT_EQ(run.screen.find(clear + "\r\r\n            CASE:", firstPrompt), firstPrompt);

  // Ctrl-C at the second page: the break ends the program with 255 and
  // gives the terminal back as it was.
  size_t secondPrompt = run.screen.find(prompt, firstPrompt) + prompt.size();
  EXPECT_FALSE(run.ReadUntil("You may", 300, secondPrompt));
  ASSERT_EQ(write(run.master, "\x03", 1), 1);
  EXPECT_EQ(run.WaitForExit(5000), 255);
  EXPECT_EQ(run.screen.find("You may"), std::string::npos);
  EXPECT_FALSE(run.Raw());
}

}  // namespace
