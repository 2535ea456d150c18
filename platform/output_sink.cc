#include "platform/output_sink.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_output.h"
#include "platform/standard_streams.h"

bool StdoutSink::IsTerminal() { return isatty(fd) == 1; }

bool StdoutSink::ShowsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

int StdoutSink::Write(const uint8_t* bytes, size_t count) {
  return WriteAll(fd, bytes, count);
}

int StdoutSink::Close() { return fd == STDOUT_FILENO ? CloseStandardOutput() : 0; }
