#include "cmdline/command_line.h"

#include <algorithm>

// The words of the command line as they are made, by the shell's arguments
// or by DOS's split of one line.
namespace {

// The one place a word joins the command line: the Linux words that may
// stand anywhere are taken out here, before the DOS words are read.
void AddWord(CommandWords& words, std::string_view word) {
  if (words.codePageNext) {
    words.codePageNext = false;
    words.codePage = std::string(word);
    return;
  }
  if (word == kCp437Word || word == kPlainWord) {
    (word == kCp437Word ? words.cp437 : words.plain) = true;
    return;
  }
  if (word == kCodePageWord || (word.starts_with(kCodePageWord) && word[kCodePageWord.size()] == '=')) {
    words.codePageGiven = true;
    words.codePageNext = word == kCodePageWord;
    words.codePage = std::string(word.substr(std::min(word.size(), kCodePageWord.size() + 1)));
    return;
  }
  if (words.count < kMaxWords) {
    words.whole[words.count] = std::string(word);
    words.words[words.count] = MakeShortString(words.whole[words.count]);
  }
  ++words.count;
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
  if (words.count < 1 || words.words[0].len == 0 || words.words[0].text[0] != '-') return OptionWord::kNone;
  std::string_view first = words.whole[0];
  if (first == "--help" || first == "-h") return OptionWord::kHelp;
  if (first == "--version") return OptionWord::kVersion;
  return OptionWord::kUnknown;
}
