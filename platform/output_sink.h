// Standard output as the program sees it: a byte sink that is either the
// terminal, where the program uses the screen, or anything else (a file, a
// pipe, /dev/null, a printer), which receives the report alone.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

struct OutputSink {
  virtual ~OutputSink() = default;
  virtual bool IsTerminal() = 0;
  // The locale's character set is UTF-8, so code page 437 bytes would be
  // shown as other characters, or not at all.
  virtual bool ShowsUtf8() { return false; }
  // Writes all `count` bytes; returns 0, or an errno value when it could not.
  virtual int Write(const uint8_t* bytes, size_t count) = 0;
};

// File descriptor 1, or another (standard error takes the one-line error
// messages). ShowsUtf8 reads the locale that main() set.
struct StdoutSink : OutputSink {
  StdoutSink() = default;
  explicit StdoutSink(int descriptor) : fd(descriptor) {}
  bool IsTerminal() override;
  bool ShowsUtf8() override;
  int Write(const uint8_t* bytes, size_t count) override;
  int fd = STDOUT_FILENO;
};
