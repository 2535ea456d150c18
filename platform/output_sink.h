// Standard output as the program sees it: a byte sink that is either a
// character device (the console, a printer, /dev/null) or a file or pipe.
#pragma once

#include <cstddef>
#include <cstdint>

struct OutputSink {
  virtual ~OutputSink() = default;
  virtual bool IsCharDevice() = 0;
  // Writes all `count` bytes; returns 0, or an errno value when it could not.
  virtual int Write(const uint8_t* bytes, size_t count) = 0;
};

// File descriptor 1.
struct StdoutSink : OutputSink {
  bool IsCharDevice() override;
  int Write(const uint8_t* bytes, size_t count) override;
};
