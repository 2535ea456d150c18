#include "driver/failure_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "phonebook/damage_walk.h"

namespace {

// "NAME: " and what the errno says, or the failure's own words.
std::string Because(const Failure& failure) {
  std::string why = failure.error > 0 ? std::strerror(failure.error) : failure.detail;
  return failure.file.typed.empty() ? why : failure.file.typed + ": " + why;
}

}  // namespace

int WordFailure(const Failure& failure, const char* program, const char* usage) {
  const std::string& name = failure.file.typed;
  std::string said;
  int code = 1;
  switch (failure.reason) {
    case Reason::kBadCommand:
      said = failure.detail + "\n" + usage + "Try '" + program + " --help' for more information.";
      code = 2;
      break;
    case Reason::kRefused: said = failure.detail; code = 2; break;
    case Reason::kOutputIsInput:
      said = "the output would replace the phonebook '" + failure.detail + "'\n" + usage + "Try '" + program +
             " --help' for more information.";
      code = 2;
      break;
    case Reason::kReaderGone: return kReaderGoneCode;
    case Reason::kIo: {
      char error[200];
      std::snprintf(error, sizeof error, "read error (run-time error %03d at %s)", failure.code, failure.place);
      said = name + ": " + error;
      break;
    }
    // The words numbrix says it in, and what the program can do about it.
    case Reason::kDamaged:
      said = name + " " + DamageSaid(failure.damage, failure.at) + "; " +
             (failure.detail.empty() ? kRepairHint : failure.detail);
      break;
    case Reason::kCannotOpenInput: said = failure.error == EISDIR ? name + ": is a directory" : Because(failure); break;
    case Reason::kInputNotRegular: said = name + ": not a regular file"; break;
    case Reason::kCannotCreateOutput: said = name + ": cannot open output file: " + std::strerror(failure.error); break;
    case Reason::kCannotCreateIn:
      said = name + ": cannot create a file in " + failure.detail + ": " + std::strerror(failure.error);
      break;
    case Reason::kWriteFailed: said = name.empty() && failure.error > 0 ? "write error: " + Because(failure) : Because(failure); break;
    case Reason::kCommitStopped:
      said = Because(failure) + (failure.at > 0 ? "; " + std::to_string(failure.at) + " of the " +
                                                      std::to_string(failure.of) +
                                                      " cards were replaced before it stopped, the others are as they were"
                                                : "; no card was replaced");
      break;
  }
  std::fprintf(stderr, "%s: %s\n", program, said.c_str());
  return code;
}

