/*
 * Turns a caught failure into one message on standard error and an exit status, and spells out
 * control bytes in the text it shows. WordFailure picks the sentence by the failure's reason, and
 * Because joins the file name to the system's words or the failure's own. PrintError and
 * PrintShown format first and escape the finished text, so the inserted arguments are covered as
 * well as the format. RejectedOption reads getopt's globals, so it has to run before the next
 * getopt_long call.
 */
#include "driver/failure_words.h"

#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "phonebook/damage_walk.h"

namespace {

// "NAME: " and what the errno says, or the failure's own words.
std::string Because(const Failure& failure) {
  // An errno above 0 takes the system's words; otherwise the detail has to carry the reason.
  std::string why = failure.error > 0 ? std::strerror(failure.error) : failure.detail;
  return failure.file.typed.empty() ? why : failure.file.typed + ": " + why;
}

void PutEscaped(std::string& out, uint8_t byte) {
  static const char kHex[] = "0123456789ABCDEF";
  ((out += "\\x") += kHex[byte >> 4]) += kHex[byte & 15];
}

// The bytes of the UTF-8 character `text` begins with, or 0 for a byte
// that begins none (ASCII is 1).
size_t Utf8Length(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return 1;
  // C0, C1, F5 to FF and a continuation byte standing first begin no character and give 0; C3
  // gives 2, E2 gives 3.
  size_t length = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
  // A character cut off by the end of the text counts as none, which also keeps the loop below
  // inside the text.
  if (length == 0 || text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<uint8_t>(text[k]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string RejectedOption(char** argv, const char* shortOptions) {
  const std::string typed = argv[optind - 1];
  if (optopt == 0) return "unknown option '" + typed + "'";
  // A code past 0xFF, or one that is also a short option, means a long option typed with a value,
  // as in --name=x. The ':' is tested apart because strchr would find it as the argument mark in
  // shortOptions.
  if (optopt > 0xFF || (optopt != ':' && std::strchr(shortOptions, optopt)))
    return "this option takes no argument: '" + typed + "'";
  return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    // A whole UTF-8 character is kept but for U+0080 to U+009F (C2 80 to
    // C2 9F); a byte of none is taken alone, and 128 to 159 are C1 then.
    size_t length = Utf8Length(text.substr(i));
    // A C1 pair such as C2 9B is not copied here; it falls through with length 2.
    if (length > 1 && !(byte == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0)) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    if (length == 0) length = 1;
    for (size_t k = 0; k < length; ++k, ++i) {
      const auto b = static_cast<uint8_t>(text[i]);
      // The length test catches the C2 of a C1 pair, which lies outside both ranges. A stray E9
      // passes as it is, a stray 9B is escaped.
      if ((b < 0x20 && b != '\t' && b != '\n') || (b >= 0x7F && b < 0xA0) || length == 2) PutEscaped(out, b);
      else out += static_cast<char>(b);
    }
  }
  return out;
}

namespace {

void PrintEscapedList(std::FILE* to, const char* format, va_list args) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so the second pass for a long text needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  // n leaves out the closing NUL: 511 characters fit in small, 512 take the second pass.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  std::fputs(EscapedText(text).c_str(), to);
}

}  // namespace

void PrintError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintEscapedList(stderr, format, args);
  va_end(args);
}

void PrintShown(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintEscapedList(stdout, format, args);
  va_end(args);
}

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
    // This reason gives its own status and prints nothing.
    case Reason::kReaderGone: return kReaderGoneCode;
    case Reason::kIo: {
      // The phonebook layer's failure: the system's reason where it gave one.
      if (failure.error > 0) {
        said = Because(failure);
        break;
      }
      char error[200];
      std::snprintf(error, sizeof error, "%s error (run-time error %03d at %s)",
                    failure.code == kReadError ? "read" : "write", failure.code, failure.place);
      said = name.empty() ? std::string(error) : name + ": " + error;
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
      // `at` counts the cards already replaced: with 3 of 10 the user learns that the change was
      // made in part, with 0 that no card was touched.
      said = Because(failure) + (failure.at > 0 ? "; " + std::to_string(failure.at) + " of the " +
                                                      std::to_string(failure.of) +
                                                      " cards were replaced before it stopped, the others are as they were"
                                                : "; no card was replaced");
      break;
  }
  // LF passes the escaping, so the usage lines keep their breaks.
  std::fprintf(stderr, "%s: %s\n", program, EscapedText(said).c_str());
  return code;
}

