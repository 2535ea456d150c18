// The program's ways out. Nothing below the driver calls exit(): FatalError,
// the run-time error report and the help throw ProgramExit, which unwinds
// to RunProgram; it flushes the report stream and returns the exit code.
// So tests and fuzzers can run any job in-process.
#pragma once

constexpr int kReadErrorCode = 100;
constexpr int kWriteErrorCode = 101;

struct ProgramExit {
  int code;
};

// The run-time error report: "Runtime error NNN at WHERE." and CR LF on
// standard output, after everything written before it; exit code NNN.
[[noreturn]] void RunError(int code, const char* where);

// The input/output check: ends the program with the run-time error report
// when the file layer holds a pending error code.
void CheckIO(const char* where);
