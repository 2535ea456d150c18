// The console: the screen and keyboard that the program uses directly, apart
// from standard output. Code above this layer calls it only through Console,
// so tests can record what a job did to the screen.
#pragma once

#include <signal.h>
#include <termios.h>

constexpr int kEscapeKey = 27;
constexpr int kOtherKey = 256;

struct Console {
  virtual ~Console() = default;
  // Makes the console ready; a console that is not there stays silent.
  virtual void Prepare() {}
  // Clears the text screen and puts the cursor at column 1, row 1.
  virtual void ClearScreen() = 0;
  // Columns and rows count from 1; a place outside the screen is ignored.
  virtual void GotoXY(int column, int row) = 0;
  // The screen's width, at which a longer line wraps.
  virtual int Columns() { return 80; }
  // Waits for one key, without echo, and gives its byte: kEscapeKey for Esc
  // alone, kOtherKey for a key that sends several bytes (an arrow) and for
  // a console with no keyboard.
  virtual int WaitKey() = 0;
  // Sounds the speaker at `hertz` for `milliseconds`, then silences it.
  virtual void Beep(int hertz, int milliseconds) = 0;
  // Gives the terminal back the settings a key wait in progress changed,
  // and the cursor a fresh line; the signal handler calls it, so it makes
  // only async-signal-safe calls.
  virtual void RestoreAfterKeyWait() {}
};

// A console that does nothing: the program without a terminal.
struct NullConsole : Console {
  void ClearScreen() override {}
  void GotoXY(int, int) override {}
  int WaitKey() override { return kOtherKey; }
  void Beep(int, int) override {}
};

// The controlling terminal (/dev/tty), driven by ANSI sequences and termios.
// With no controlling terminal every operation does nothing and WaitKey
// returns at once. The driver uses it only while standard output is the
// terminal.
struct TerminalConsole : Console {
  ~TerminalConsole() override;
  void Prepare() override;
  void ClearScreen() override;
  void GotoXY(int column, int row) override;
  int Columns() override { return columns; }
  int WaitKey() override;
  void Beep(int hertz, int milliseconds) override;
  void RestoreAfterKeyWait() override;

  int tty = -1;
  int columns = 80;
  int rows = 25;
  termios saved{};                       // the settings before the key wait
  volatile sig_atomic_t inKeyWait = 0;   // the terminal has the wait's settings
};
