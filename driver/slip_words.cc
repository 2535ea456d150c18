#include "driver/slip_words.h"

#include <string_view>

namespace {

constexpr std::string_view kOrdinals[] = {"first", "second", "third", "fourth", "fifth"};

std::string Text(const ShortString& text) { return std::string(View(text)); }

// A limit as the user reads it: its code page bytes in UTF-8 where limits
// are typed in UTF-8, else the bytes themselves.
std::string LimitText(const ShortString& limit, const CodePage* typedIn) {
  if (!typedIn) return Text(limit);
  uint8_t utf8[4 * kShortStringMax];
  uint64_t replaced = 0;
  size_t made = DecodeBytes(*typedIn, {limit.text, limit.len}, ControlBytes(*typedIn), utf8, replaced);
  return std::string(reinterpret_cast<const char*>(utf8), made);
}

// What the word was taken as: "a second phonebook name, which a listing
// does not use", "the output phonebook's name".
std::string RoleText(const Slip& slip, const CommandRow& row) {
  switch (slip.role) {
    case NameRole::kSecondInput: return "the second phonebook's name";
    case NameRole::kOutput: return "the output phonebook's name";
    case NameRole::kUnused: break;
  }
  return "a " + std::string(kOrdinals[slip.word - 1]) + " phonebook name, which " + std::string(row.noun) +
         " does not use";
}

// What the user most likely meant.
std::string HintText(const Slip& slip, const std::string& typed) {
  switch (slip.kind) {
    case SlipKind::kDashedSwitch: return "a switch begins with /: " + Text(slip.taken);
    case SlipKind::kOptionWord:
      if (typed == "--version") return "for the version, type numbrix --version";
      return "for the help, type numbrix --help";
    default:
      // A word with a point or a slash is a file name, most likely meant;
      // one with a dash a Linux option mistyped (--PLAIN, --plian).
      if (typed.find_first_of("./") != std::string::npos) return "";
      if (typed[0] == '-') return "numbrix's options are --plain, --codepage N and --cp437, in lower case";
      return "a limit needs its quotes: \"'" + typed + "'\"";
  }
}

}  // namespace

std::string SlipWarning(const Slip& slip, const CommandWords& words, const CommandRow& row,
                        const CodePage* typedIn) {
  const std::string& typed = words.whole[slip.word - 1];
  switch (slip.kind) {
    case SlipKind::kStrayLetters: return "warning: " + typed + " is taken as " + Text(slip.taken);
    case SlipKind::kLongHighLimit: {
      std::string lead = "warning: the high limit " + LimitText(slip.typed, typedIn);
      std::string cut = slip.typed.len == slip.taken.len ? " fills all its " + std::to_string(slip.taken.len) +
                                                               " characters"
                                                         : " is cut to " + LimitText(slip.taken, typedIn);
      return lead + cut + ": longer keys fall outside it";
    }
    default: {
      const std::string hint = HintText(slip, typed);
      return "warning: " + typed + " is taken as " + RoleText(slip, row) + (hint.empty() ? "" : "; " + hint);
    }
  }
}
