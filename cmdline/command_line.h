// The command line: the words of argv[1..] as the shell passed them, each
// one word whatever it holds, so a name or a limit may hold spaces. The
// parser turns them into three file names and the job's options, by the grammar of
// the command table's modes and the DOS rules within each word; it reads no
// disk and writes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cmdline/run_options.h"
#include "base/short_string.h"
#include "cmdline/mode_grammar.h"
#include "platform/codepage.h"

constexpr int kMaxWords = 5;

// The words, less those of the Linux side that stand anywhere ("--cp437",
// "--plain", "--codepage N"), which are taken out as the words are made
// and noted here.
struct CommandWords {
  int count = 0;                  // every word, also past the fifth
  ShortString words[kMaxWords];   // the first five, as typed, cut at 255 bytes
  std::string whole[kMaxWords];   // the same words uncut, for file names
  // The word --cp437 stood among them (and was taken out): the reports are
  // the DOS bytes, whatever the locale.
  bool cp437 = false;
  // --plain: standard output carries the report alone, without the boxes,
  // the screen's clear and the beep.
  bool plain = false;
  // --codepage N or --codepage=N: the phonebook's code page as typed (empty
  // when no word followed), which the driver loads; unset, code page 437.
  bool codePageGiven = false;
  std::string codePage;
  bool codePageNext = false;  // the word before was --codepage: this one is its value
};

constexpr std::string_view kSameNameMessage = "output filename is the same as an input filename";
constexpr std::string_view kNoPhonebookMessage = "no phonebook named; type numbrix --help for help";
constexpr std::string_view kNoSecondPhonebookMessage =
    "no second phonebook named; limits need their quotes in a shell: \"'able'\"";

constexpr std::string_view kCp437Word = "--cp437";
constexpr std::string_view kPlainWord = "--plain";
constexpr std::string_view kCodePageWord = "--codepage";

// The shell's arguments, each one word; --cp437, --plain and --codepage N
// are taken out.
CommandWords WordsOfArguments(std::span<const char* const> arguments);
// A line split at bytes of 32 or below, as DOS split its command line; tests
// and fuzzers write their command lines so.
CommandWords SplitCommandLine(std::string_view line);

// A first word that begins with "-" is a Linux option, read before the DOS
// words: the help, the version, or one the program does not know (a usage
// error; a file of such a name is reached as ./-name).
enum class OptionWord : uint8_t { kNone, kHelp, kVersion, kUnknown };
OptionWord OptionWordOf(const CommandWords& words);

// Fills the names and options by the modes' grammar, the first mode being
// that of a command line which names no other; the mode is OutputMode::kHelp when the
// command line asks for the help ("?", "/?", "--help" or "-h" first) or has
// no usable number of words. A word that begins with "/" is a switch unless
// it holds a second "/": then it is a path. A switch of no mode is ignored
// and noted in unknownSwitches. Throws the Failure kBadCommand on a malformed word, a job
// with no first name, a merge with no second, or an output named as one of
// the inputs.
// With `typedIn`, limits are typed in UTF-8 and taken into that code page
// first (file names never are). The slips it notes in a command line it
// still reads as DOS did are in the result's `slips`.
ParsedCommand ParseCommandLine(const CommandWords& words, std::span<const ModeGrammar> modes,
                               const CodePage* typedIn = nullptr);

// The quote mark around a limit's text.
inline constexpr uint8_t kLimitQuote = '\'';

struct DigitsResult {
  int16_t number = 0;  // the value, its low 16 bits past 32767
  int16_t error = 0;   // nonzero: the digit at which it reached 2147483648
  int64_t value = 0;   // the value as the digits give it
};

// Drops the word's first character, then takes the digits that follow
// ("2" when there are none). The word keeps what follows the digits.
DigitsResult ParseDigitsAfter(ShortString& word);

// Takes one quoted limit out of the word, as typed, and upper-cases it: the
// low (first) limit is at most 8 bytes; the high one is filled to 8 bytes
// with bytes of value 255 so it bounds every key that begins with it. "~"
// stands for a space. With `typedIn`, the limit is UTF-8 and is taken into
// that code page before it is upper-cased; a character it lacks is refused.
ShortString ParseQuotedLimit(ShortString& word, bool firstLimit, const CodePage* typedIn = nullptr);
// The same limit's text, in the code page and "~" as a space, before it is
// upper-cased and cut.
ShortString QuotedLimitText(ShortString& word, const CodePage* typedIn = nullptr);
