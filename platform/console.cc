#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/block_io.h"

namespace {

// The bytes of one key press arrive together; a lone Esc has none after it.
constexpr int kEscapeSequenceMilliseconds = 30;

// The screen is a convenience: its failures are not the job's.
void WriteToScreen(int fd, const char* text, size_t count) {
  WriteAll(fd, reinterpret_cast<const uint8_t*>(text), count);
}

}  // namespace

TerminalConsole::~TerminalConsole() {
  if (tty >= 0) close(tty);
}

void TerminalConsole::Prepare() {
  if (tty >= 0) return;
  tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  winsize size{};
  if (ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
}

void TerminalConsole::ClearScreen() {
  if (tty < 0) return;
  static const char kClear[] = "\x1b[2J\x1b[H";
  WriteToScreen(tty, kClear, sizeof kClear - 1);
}

void TerminalConsole::GotoXY(int column, int row) {
  if (tty < 0 || column < 1 || row < 1 || column > columns || row > rows) return;
  char move[32];
  int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, column);
  WriteToScreen(tty, move, static_cast<size_t>(n));
}

int TerminalConsole::WaitKey() {
  if (tty < 0) return kOtherKey;
  if (tcgetattr(tty, &saved) != 0) return kOtherKey;
  termios raw = saved;
  // Ctrl-C is read as a key here, so that the terminal gets its echo back
  // before the break ends the program.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Marked before the change: a signal from outside may end the program
  // at any point of the wait, and its handler gives the settings back.
  inKeyWait = 1;
  if (tcsetattr(tty, TCSANOW, &raw) != 0) {
    inKeyWait = 0;
    return kOtherKey;
  }
  unsigned char key = 0;
  ssize_t n;
  while ((n = read(tty, &key, 1)) < 0 && errno == EINTR) {
  }
  // An Esc that more bytes follow at once is a key that sends several (an
  // arrow, a function key); those bytes belong to the same press and must
  // not answer the next wait.
  pollfd more{tty, POLLIN, 0};
  bool sequence = n == 1 && key == kEscapeKey && poll(&more, 1, kEscapeSequenceMilliseconds) > 0;
  tcflush(tty, TCIFLUSH);
  tcsetattr(tty, TCSANOW, &saved);
  inKeyWait = 0;
  if (n == 1 && (saved.c_lflag & ISIG) && key == saved.c_cc[VINTR]) {
    WriteToScreen(tty, "\r\n", 2);  // the break leaves the cursor on a fresh line
    raise(SIGINT);
  }
  return n == 1 && !sequence ? key : kOtherKey;
}

void TerminalConsole::Beep(int, int) {
  // A terminal has no speaker to tune: its bell stands for the tone.
  if (tty < 0) return;
  WriteToScreen(tty, "\a", 1);
}

void TerminalConsole::RestoreAfterKeyWait() {
  if (!inKeyWait) return;
  tcsetattr(tty, TCSANOW, &saved);
  WriteToScreen(tty, "\r\n", 2);
}
