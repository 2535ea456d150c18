#include "cmdline/command_line.h"

#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "base/text_case.h"

namespace {

constexpr uint8_t kQuote = '\'';

constexpr std::string_view kSpacingMessage = "improper label spacing input";
constexpr std::string_view kSubfieldMessage = "improper subfield number";
constexpr std::string_view kFieldMessage = "improper field number";
constexpr std::string_view kModifierMessage = " is not a proper case modifier";

struct ParseState {
  std::span<const ModeGrammar> modes;
  const ModeGrammar* selected = nullptr;  // the mode's grammar, as the words so far chose it
  const CodePage* typedIn = nullptr;  // limits are typed in UTF-8 and taken into this page
  ParsedCommand result;
  bool openLowLimit = true;
};

[[noreturn]] void RejectCommand(std::string_view message) { FailSaying(Reason::kBadCommand, std::string(message)); }
[[noreturn]] void RejectCommand(const ShortString& message) { RejectCommand(View(message)); }

void Select(ParseState& state, const ModeGrammar& grammar) {
  state.selected = &grammar;
  state.result.mode = grammar.mode;
}

const ModeGrammar* GrammarNamingOutput(const ParseState& state, OutputName output) {
  for (const ModeGrammar& grammar : state.modes)
    if (grammar.output == output) return &grammar;
  return nullptr;
}

// The byte at `i`, or 0: a place past the end holds no character.
uint8_t At(const ShortString& word, int i) { return i < word.len ? word.text[i] : 0; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

ShortString Tail(const ShortString& word, int from) {
  ShortString rest = word;
  DropFront(rest, static_cast<size_t>(from));
  return rest;
}

// The name as titles and messages show it; one typed in UTF-8 is shown in
// the code page, so that it reads as typed (a character the code page
// lacks as "?"). The typed name is what the disk is asked for.
FileName NameOf(const std::string& typed, const CodePage* typedIn) {
  ShortString shown = MakeShortString(typed);
  if (typedIn) shown.len = static_cast<uint8_t>(EncodeUtf8(*typedIn, {shown.text, shown.len}, shown.text, '?').made);
  return {UpperString(shown), typed};
}

// Two names the same but for letter case, compared whole.
bool SameNameTyped(const FileName& a, const FileName& b) {
  if (a.typed.size() != b.typed.size()) return false;
  for (size_t i = 0; i < a.typed.size(); ++i)
    if (UpperByte(static_cast<uint8_t>(a.typed[i])) != UpperByte(static_cast<uint8_t>(b.typed[i])))
      return false;
  return true;
}

// A key field choice: the digits after the word's first character.
int16_t ParseKeyField(ShortString word) {
  DigitsResult digits = ParseDigitsAfter(word);
  if (digits.error != 0 || digits.value > 32767 || digits.number < 1 || digits.number > 24)
    RejectCommand(kSubfieldMessage);
  return digits.number;
}

void ApplyAttachedLimits(ParseState& state, ShortString rest) {
  JobOptions& options = state.result.options;
  if (FindByte(rest, kQuote) >= 0) {
    options.selection.low = ParseQuotedLimit(rest, true, state.typedIn);
    state.openLowLimit = false;
  }
  if (FindByte(rest, kQuote) >= 0) options.selection.high = ParseQuotedLimit(rest, false, state.typedIn);
  int hash = FindByte(rest, '#');
  if (hash >= 0) options.selection.keyField = ParseKeyField(Tail(rest, hash));
}

// The label spacing: the digits after the switch's last letter, with which
// `rest` begins; it keeps what follows them.
void ApplySpacing(JobOptions& options, ShortString& rest) {
  DigitsResult digits = ParseDigitsAfter(rest);
  if (digits.error != 0) RejectCommand(kSpacingMessage);
  options.labelSpacing = static_cast<uint16_t>(digits.number);
}

// The one text item a case filter changes, or every one when no digit
// follows the switch's last letter, with which `rest` begins.
void ApplyCaseField(JobOptions& options, ShortString rest) {
  if (!IsDigit(At(rest, 1))) {
    options.caseField = 0;
    options.allTextFields = true;
    return;
  }
  DigitsResult digits = ParseDigitsAfter(rest);
  if (digits.error != 0 || digits.value > 32767 ||
      (digits.number != 1 && digits.number != 2 && digits.number != 6))
    RejectCommand(kFieldMessage);
  options.caseField = digits.number;
  options.allTextFields = false;
}

struct SwitchMatch {
  const ModeGrammar* grammar = nullptr;
  const Switch* spelling = nullptr;
  bool letterKnown = false;  // some switch begins with the word's letter
};

// The switch whose letters are the longest that follow the word's "/".
SwitchMatch MatchSwitch(const ParseState& state, const ShortString& upper) {
  std::string_view letters = View(upper).substr(1);
  SwitchMatch match;
  for (const ModeGrammar& grammar : state.modes) {
    for (const Switch& spelling : grammar.switches) {
      if (!letters.empty() && spelling.letters.front() == letters.front()) match.letterKnown = true;
      if (!letters.starts_with(spelling.letters)) continue;
      if (match.spelling && match.spelling->letters.size() >= spelling.letters.size()) continue;
      match.grammar = &grammar;
      match.spelling = &spelling;
    }
  }
  return match;
}

void ParseSwitch(ParseState& state, const ShortString& word, int position) {
  const ShortString upper = UpperString(word);
  SwitchMatch match = MatchSwitch(state, upper);
  if (!match.spelling) {
    // A letter whose every switch has a modifier (the case letter) refuses another.
    if (match.letterKnown) {
      ShortString message;
      if (upper.len > 2) AppendByte(message, upper.text[2]);
      Append(message, kModifierMessage);
      RejectCommand(message);
    }
    state.result.unknownSwitches |= static_cast<uint8_t>(1u << (position - 1));
    return;
  }
  const Switch& spelling = *match.spelling;
  JobOptions& options = state.result.options;
  if (!spelling.keepsMode) Select(state, *match.grammar);
  if (spelling.withNotes) options.withNotes = true;
  if (spelling.notesOnly) options.selection.notes = NoteRule::kWhateverKey;
  // The word from the switch's last letter on.
  ShortString rest = Tail(word, static_cast<int>(spelling.letters.size()));
  switch (spelling.tail) {
    case SwitchTail::kNothing: break;
    case SwitchTail::kLimits: ApplyAttachedLimits(state, rest); break;
    case SwitchTail::kSpacing: ApplySpacing(options, rest); break;
    case SwitchTail::kSpacingLimits:
      ApplySpacing(options, rest);
      ApplyAttachedLimits(state, rest);
      break;
    case SwitchTail::kCaseField: ApplyCaseField(options, rest); break;
  }
}

void ParseLimitWord(ParseState& state, ShortString word) {
  JobOptions& options = state.result.options;
  if (!state.openLowLimit) {
    options.selection.high = ParseQuotedLimit(word, false, state.typedIn);
    return;
  }
  options.selection.low = ParseQuotedLimit(word, true, state.typedIn);
  state.openLowLimit = false;
  if (FindByte(word, kQuote) >= 0) options.selection.high = ParseQuotedLimit(word, false, state.typedIn);
}

void PlaceFileName(ParseState& state, const std::string& typed, int position) {
  ParsedCommand& result = state.result;
  if (position == 1) result.first = NameOf(typed, state.typedIn);
  if (position == 2) result.second = NameOf(typed, state.typedIn);
  if (position == 3) {
    result.output = NameOf(typed, state.typedIn);
    Select(state, *GrammarNamingOutput(state, OutputName::kThirdName));
  }
}

bool IsSlash(uint8_t c) { return c == '/' || c == '\\'; }

// The case modes write to the second name, or else to the first name with
// "NEW" after the first point of its last path component.
FileName DerivedOutputName(const ParsedCommand& result, const CodePage* typedIn) {
  if (!result.second.typed.empty()) return result.second;
  const std::string& typed = result.first.typed;
  size_t base = 0;
  for (size_t i = 0; i < typed.size(); ++i)
    if (IsSlash(static_cast<uint8_t>(typed[i]))) base = i + 1;
  size_t point = typed.find('.', base);
  std::string derived = typed.substr(0, point != std::string::npos ? point + 1 : base);
  derived += "NEW";
  return NameOf(derived, typedIn);
}

// The same name typed again; another spelling of one file is the output
// guard's to find, on the disk.
void CheckOutputName(const ParseState& state) {
  const ParsedCommand& result = state.result;
  bool merge = state.selected->output == OutputName::kThirdName;
  if (SameNameTyped(result.output, result.first) ||
      (merge && SameNameTyped(result.output, result.second)))
    RejectCommand(kSameNameMessage);
}

bool AsksForHelp(const CommandWords& words) {
  if (words.count < 1 || words.count > kMaxWords) return true;
  std::string_view first = View(words.words[0]);
  return first == "?" || first == "/?" || OptionWordOf(words) == OptionWord::kHelp;
}

// No switch holds a second '/', so such a word is an absolute path.
bool IsPath(const ShortString& word) { return At(word, 0) == '/' && FindByte(word, '/', 1) >= 0; }

// A name of nothing but spaces names no file either.
bool IsBlank(std::string_view name) {
  for (char c : name)
    if (static_cast<uint8_t>(c) > 32) return false;
  return true;
}

}  // namespace

namespace {

// The one place a word joins the command line: the Linux words that may
// stand anywhere are taken out here, before the DOS words are read.
void AddWord(CommandWords& words, std::string_view word) {
  if (word == kCp437Word) {
    words.cp437 = true;
    return;
  }
  if (words.count < kMaxWords) {
    words.whole[words.count] = std::string(word);
    words.words[words.count] = MakeShortString(words.whole[words.count]);
  }
  ++words.count;
}

// The limit's text in the code page, or the refusal that names the
// character it lacks.
ShortString TypedLimit(const ShortString& limit, const CodePage& page) {
  ShortString bytes;
  EncodeResult encoded = EncodeUtf8(page, {limit.text, limit.len}, bytes.text);
  if (encoded.missing != 0) {
    char message[96];
    std::snprintf(message, sizeof message, "limit character U+%04X is not in code page 437",
                  static_cast<unsigned>(encoded.missing));
    RejectCommand(std::string_view(message));
  }
  bytes.len = static_cast<uint8_t>(encoded.made);
  return bytes;
}

}  // namespace

CommandWords WordsOfArguments(std::span<const char* const> arguments) {
  CommandWords words;
  for (const char* argument : arguments) AddWord(words, argument);
  return words;
}

CommandWords SplitCommandLine(std::string_view line) {
  CommandWords words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && static_cast<uint8_t>(line[i]) <= 32) ++i;
    if (i == line.size()) break;
    size_t start = i;
    while (i < line.size() && static_cast<uint8_t>(line[i]) > 32) ++i;
    AddWord(words, line.substr(start, i - start));
  }
  return words;
}

OptionWord OptionWordOf(const CommandWords& words) {
  if (words.count < 1 || At(words.words[0], 0) != '-') return OptionWord::kNone;
  std::string_view first = words.whole[0];
  if (first == "--help" || first == "-h") return OptionWord::kHelp;
  if (first == "--version") return OptionWord::kVersion;
  return OptionWord::kUnknown;
}

ParsedCommand ParseCommandLine(const CommandWords& words, std::span<const ModeGrammar> modes,
                               const CodePage* typedIn) {
  ParseState state;
  state.modes = modes;
  state.typedIn = typedIn;
  Select(state, modes.front());
  state.result.output = NameOf(" ", nullptr);
  if (AsksForHelp(words)) {
    state.result.mode = OutputMode::kHelp;
    return state.result;
  }

  for (int position = 1; position <= words.count; ++position) {
    // Words are read as typed: only a switch's letters are upper-cased here,
    // a limit where it is taken out of its word, a name where it is made.
    const ShortString& word = words.words[position - 1];
    switch (IsPath(word) ? 0 : At(word, 0)) {
      case '/': ParseSwitch(state, word, position); break;
      case kQuote: ParseLimitWord(state, word); break;
      case '#': state.result.options.selection.keyField = ParseKeyField(word); break;
      default: PlaceFileName(state, words.whole[position - 1], position); break;
    }
  }
  const ParsedCommand& result = state.result;
  if (IsBlank(result.first.typed)) RejectCommand(kNoPhonebookMessage);
  if (state.selected->output == OutputName::kThirdName && IsBlank(result.second.typed))
    RejectCommand(kNoSecondPhonebookMessage);
  if (state.selected->output == OutputName::kDerived) state.result.output = DerivedOutputName(result, state.typedIn);
  CheckOutputName(state);
  return state.result;
}

DigitsResult ParseDigitsAfter(ShortString& word) {
  DropFront(word, 1);
  ShortString digits;
  int taken = 0;
  while (taken < word.len && IsDigit(word.text[taken])) AppendByte(digits, word.text[taken++]);
  DropFront(word, static_cast<size_t>(taken));
  if (digits.len == 0) AppendByte(digits, '2');

  DigitsResult result;
  int64_t value = 0;
  for (int i = 0; i < digits.len; ++i) {
    value = value * 10 + (digits.text[i] - '0');
    if (value >= 2147483648LL) {
      result.error = static_cast<int16_t>(i + 1);
      return result;
    }
  }
  result.value = value;
  result.number = static_cast<int16_t>(value <= 32767 ? value : static_cast<uint16_t>(value));
  return result;
}

ShortString ParseQuotedLimit(ShortString& word, bool firstLimit, const CodePage* typedIn) {
  DropFront(word, static_cast<size_t>(FindByte(word, kQuote) + 1));
  int closing = FindByte(word, kQuote);
  if (closing < 0) RejectCommand("No closing quote mark found; use ~ for spaces in select string");
  ShortString limit = MakeShortString(word.text, static_cast<size_t>(closing));
  DropFront(word, static_cast<size_t>(closing + 1));
  // Taken into the code page as typed, then upper-cased, as the keys are
  // compared: upper-casing UTF-8 bytes as code page 437 would change them.
  if (typedIn) limit = TypedLimit(limit, *typedIn);
  for (int i = 0; i < limit.len; ++i)
    if (limit.text[i] == '~') limit.text[i] = ' ';
  return SelectionLimit({limit.text, limit.len}, !firstLimit);
}
