// Writes a shell completion of numbrix from its template, with the switches
// of the command table, so a switch added to a row is completed at once.
// In the template, @SWITCH_LIST@ becomes the switches joined by "\n" (for
// bash's $'...'), and a line that holds @SWITCH@ is repeated once for each
// switch, with @SWITCH@ and @SUMMARY@ filled in.
//
//   make_completion TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "driver/command_table.h"

namespace {

// Calls `use` with each switch the completions offer: those with a summary.
template <typename Use>
void ForEachOffered(Use use) {
  for (const ModeGrammar& grammar : CommandGrammar())
    for (const Switch& spelling : grammar.switches)
      if (!spelling.summary.empty()) use(spelling);
}

std::string Replaced(std::string line, std::string_view token, std::string_view text) {
  for (size_t at = line.find(token); at != std::string::npos; at = line.find(token, at + text.size()))
    line.replace(at, token.size(), text);
  return line;
}

// The templates put every value in single quotes, so a quote or a backslash
// in one would end it early.
bool Quotable(std::string_view text) { return text.find_first_of("'\\") == std::string_view::npos; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  bool quotable = true;
  std::string list;
  ForEachOffered([&](const Switch& spelling) {
    quotable = quotable && Quotable(spelling.letters) && Quotable(spelling.summary);
    list += list.empty() ? "/" : "\\n/";
    list += spelling.letters;
  });
  if (!quotable) {
    std::cerr << "make_completion: a switch or its summary holds a quote or a backslash\n";
    return 1;
  }
  std::ifstream in(argv[1]);
  std::ofstream out(argv[2]);
  if (!in || !out) {
    std::cerr << "make_completion: cannot read " << argv[1] << " or write " << argv[2] << "\n";
    return 1;
  }
  for (std::string line; std::getline(in, line);) {
    if (line.find("@SWITCH@") == std::string::npos) {
      out << Replaced(line, "@SWITCH_LIST@", list) << '\n';
      continue;
    }
    ForEachOffered([&](const Switch& spelling) {
      std::string letters(1, '/');
      letters += spelling.letters;
      out << Replaced(Replaced(line, "@SWITCH@", letters), "@SUMMARY@", spelling.summary) << '\n';
    });
  }
  out.close();
  return out ? 0 : 1;
}
