#include "cmdline/command_line.h"

#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "base/text_case.h"

namespace {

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
  uint8_t nameWords = 0;  // bit n: word n + 1 was placed as a name
  // The word of a high limit of 8 characters or more, while it is the one
  // that selects (0: none), and that limit whole.
  int longHighWord = 0;
  ShortString longHigh;
};

void AddSlip(ParseState& state, const Slip& slip) {
  ParsedCommand& result = state.result;
  if (result.slipCount < kMaxSlips) result.slips[result.slipCount++] = slip;
}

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

// The high limit, noted when it is too long to be filled: the DOS rule cuts
// it to 8 bytes, so a key longer than it falls outside, even its own name.
void TakeHighLimit(ParseState& state, ShortString& word, int position) {
  const ShortString text = QuotedLimitText(word, state.typedIn);
  state.result.options.selection.high = SelectionLimit({text.text, text.len}, true);
  state.longHighWord = text.len >= kLimitLength ? position : 0;
  if (state.longHighWord) state.longHigh = UpperString(text);
}

void ApplyAttachedLimits(ParseState& state, ShortString rest, int position) {
  JobOptions& options = state.result.options;
  if (FindByte(rest, kLimitQuote) >= 0) {
    options.selection.low = ParseQuotedLimit(rest, true, state.typedIn);
    state.openLowLimit = false;
  }
  if (FindByte(rest, kLimitQuote) >= 0) TakeHighLimit(state, rest, position);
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

bool IsLetterOrDigit(uint8_t c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// Letters right after what the switch reads there (its letters, and the
// digits of a spacing or a field) are ignored, as DOS ignored them: /DX
// runs /D. So are a quoted word's spaces and what follows them, which DOS
// never got in one word: /CU 2 runs /CU on every field. The word as it is
// read is noted.
void NoteStrayLetters(ParseState& state, const ShortString& word, const Switch& spelling, int position) {
  int at = 1 + static_cast<int>(spelling.letters.size());
  if (spelling.tail == SwitchTail::kSpacing || spelling.tail == SwitchTail::kSpacingLimits ||
      spelling.tail == SwitchTail::kCaseField)
    while (IsDigit(At(word, at))) ++at;
  int letters = at;
  while (letters < word.len && word.text[letters] == ' ') ++letters;
  int end = letters;
  while (end < word.len && IsLetterOrDigit(word.text[end])) ++end;
  if (end == letters) return;
  Slip slip;
  slip.word = static_cast<uint8_t>(position);
  slip.taken = MakeShortString(word.text, static_cast<size_t>(at));
  Append(slip.taken, Tail(word, end));
  AddSlip(state, slip);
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
    case SwitchTail::kLimits: ApplyAttachedLimits(state, rest, position); break;
    case SwitchTail::kSpacing: ApplySpacing(options, rest); break;
    case SwitchTail::kSpacingLimits:
      ApplySpacing(options, rest);
      ApplyAttachedLimits(state, rest, position);
      break;
    case SwitchTail::kCaseField: ApplyCaseField(options, rest); break;
  }
  NoteStrayLetters(state, word, spelling, position);
}

void ParseLimitWord(ParseState& state, ShortString word, int position) {
  JobOptions& options = state.result.options;
  if (!state.openLowLimit) {
    TakeHighLimit(state, word, position);
    return;
  }
  options.selection.low = ParseQuotedLimit(word, true, state.typedIn);
  state.openLowLimit = false;
  if (FindByte(word, kLimitQuote) >= 0) TakeHighLimit(state, word, position);
}

void PlaceFileName(ParseState& state, const std::string& typed, int position) {
  ParsedCommand& result = state.result;
  state.nameWords |= static_cast<uint8_t>(1u << (position - 1));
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

// What the mode takes a name at `position` as.
NameRole RoleOf(OutputName output, int position) {
  if (position == 2 && output == OutputName::kThirdName) return NameRole::kSecondInput;
  if (position == 2 && output == OutputName::kDerived) return NameRole::kOutput;
  if (position == 3 && output == OutputName::kThirdName) return NameRole::kOutput;
  return NameRole::kUnused;
}

bool IsOptionWord(std::string_view word) { return word == "--help" || word == "-h" || word == "--version"; }

// A name past the first that the mode does not use is most often a limit
// the shell took the quotes off, or a switch typed with "-"; an option word
// there is taken as a name, whatever the mode does with it.
void NoteNameSlips(ParseState& state, const CommandWords& words) {
  for (int position = 2; position <= words.count && position <= kMaxWords; ++position) {
    const std::string& typed = words.whole[position - 1];
    if (!(state.nameWords & (1u << (position - 1))) || IsBlank(typed)) continue;
    Slip slip;
    slip.word = static_cast<uint8_t>(position);
    slip.role = RoleOf(state.selected->output, position);
    const ShortString& word = words.words[position - 1];
    ShortString asSwitch = MakeShortString("/");
    Append(asSwitch, Tail(word, 1));
    if (IsOptionWord(typed)) {
      slip.kind = SlipKind::kOptionWord;
    } else if (slip.role != NameRole::kUnused) {
      continue;
    } else if (At(word, 0) == '-' && MatchSwitch(state, UpperString(asSwitch)).spelling) {
      slip.kind = SlipKind::kDashedSwitch;
      slip.taken = asSwitch;
    } else {
      slip.kind = SlipKind::kUnquotedLimit;
    }
    AddSlip(state, slip);
  }
}

}  // namespace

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
      case kLimitQuote: ParseLimitWord(state, word, position); break;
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
  NoteNameSlips(state, words);
  if (state.longHighWord) {
    Slip slip;
    slip.kind = SlipKind::kLongHighLimit;
    slip.word = static_cast<uint8_t>(state.longHighWord);
    slip.typed = state.longHigh;
    slip.taken = result.options.selection.high;
    AddSlip(state, slip);
  }
  return state.result;
}
