// Why a run ends before it is done: the one failure type of both programs.
//
// A failure is thrown where it is met and carries facts only: what went
// wrong, the errno value where the system gave one, the routine, the file.
// Each program words it, writes it and picks the exit code at its one catch
// site, so tests and fuzzers can run any step in-process and the same fact
// reads the same wherever it is met. A run that succeeds throws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/file_name.h"

// The run-time error numbers of a file operation that failed (kIo).
constexpr int kReadError = 100;
constexpr int kWriteError = 101;
constexpr int kWriteProtected = 150;
constexpr int kSeekError = 156;
constexpr int kHardwareFault = 162;

// The reader of the report went away: a filter that SIGPIPE ended exits so.
constexpr int kReaderGoneCode = 128 + 13;

enum class Reason : uint8_t {
  kIo,                  // a file operation failed: `code` (above), `place` the routine
  kReaderGone,          // the reader of standard output went away (EPIPE)
  kDamaged,             // `file` cannot be a phonebook at byte `at` (0: its header)
  kCannotOpenInput,     // `file` cannot be opened: `error` (EISDIR: it is a folder)
  kInputNotRegular,     // `file` is a pipe, a device or a socket
  kCannotCreateOutput,  // `file` cannot be created: `error`
  kCannotCreateIn,      // no file can be made in the folder `detail` for `file`: `error`
  kOutputIsInput,       // the output `file` is the input `detail` under another name
  kWriteFailed,         // `file` could not be written or put in place: `error`, or `detail`
  kCommitStopped,       // a folder's commit stopped at `file` (`error`), `at` of `of` in place
  kBadCommand,          // the command line cannot be run; `detail` says why in the user's words
  kRefused,             // a foreseen failure the user can mend; `detail` says it
};

// What the damage rule found wrong at a place, as the first bytes of it were
// read; every program words it the same (phonebook/damage_rule.h).
enum class DamageKind : uint8_t {
  kHeaderLength,   // a header length below 4, or negative
  kHeaderPastEnd,  // a header length that runs past the end of the file
  kRecordLength,   // a record length below the smallest record, or negative
  kItemLength,     // an item length below 2, or items past the trailer
  kRecordPastEnd,  // a record length past the end, whole records after it
  kCutShort,       // the last record: the file ends inside it
};

struct Failure {
  Reason reason = Reason::kRefused;
  int error = 0;           // the errno value, where the system gave one
  int code = 0;            // kIo: the run-time error number
  const char* place = "";  // kIo: the routine the operation ran in
  FileName file;           // the file it concerns, where there is one
  int64_t at = -1;         // kDamaged: the byte; kCommitStopped: files put in place
  int64_t of = 0;          // kCommitStopped: files to put in place
  DamageKind damage = DamageKind::kRecordLength;  // kDamaged: what is wrong at `at`
  std::string detail;      // what the words need beyond these
};

// The one way a failure is raised, so a reader finds every one by name.
[[noreturn]] inline void Fail(Failure failure) { throw std::move(failure); }

[[noreturn]] inline void FailIo(int code, const char* place, int error = 0) {
  Failure failure;
  failure.reason = Reason::kIo;
  failure.error = error;
  failure.code = code;
  failure.place = place;
  Fail(std::move(failure));
}

[[noreturn]] inline void FailOn(Reason reason, const FileName& file, int error = 0) {
  Failure failure;
  failure.reason = reason;
  failure.error = error;
  failure.file = file;
  Fail(std::move(failure));
}

// Names the routine a run-time error was met in, unless a routine inside
// it named one first: each routine that reports errors under its own name
// catches them and calls this, so the innermost one counts.
inline void NameRoutine(Failure& failure, const char* routine) {
  if (failure.reason == Reason::kIo && !*failure.place) failure.place = routine;
}

[[noreturn]] inline void FailSaying(Reason reason, std::string detail) {
  Failure failure;
  failure.reason = reason;
  failure.detail = std::move(detail);
  Fail(std::move(failure));
}
