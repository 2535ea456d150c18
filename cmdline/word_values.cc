// The values inside a command word: the digits after a switch's letters,
// and a quoted limit taken into the code page.
#include <cstdio>
#include <string_view>

#include "base/failure.h"
#include "cmdline/command_line.h"
#include "phonebook/selection.h"
#include "platform/codepage.h"

namespace {

// The limit's text in the code page, or the refusal that names the
// character it lacks.
ShortString TypedLimit(const ShortString& limit, const CodePage& page) {
  ShortString bytes;
  EncodeResult encoded = EncodeUtf8(page, {limit.text, limit.len}, bytes.text);
  if (encoded.missing != 0) {
    char message[96];
    std::snprintf(message, sizeof message, "limit character U+%04X is not in code page %d",
                  static_cast<unsigned>(encoded.missing), page.number);
    FailSaying(Reason::kBadCommand, message);
  }
  bytes.len = static_cast<uint8_t>(encoded.made);
  return bytes;
}

}  // namespace

DigitsResult ParseDigitsAfter(ShortString& word) {
  DropFront(word, 1);
  ShortString digits;
  int taken = 0;
  while (taken < word.len && word.text[taken] >= '0' && word.text[taken] <= '9') AppendByte(digits, word.text[taken++]);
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
  const ShortString text = QuotedLimitText(word, typedIn);
  return SelectionLimit({text.text, text.len}, !firstLimit);
}

ShortString QuotedLimitText(ShortString& word, const CodePage* typedIn) {
  DropFront(word, static_cast<size_t>(FindByte(word, kLimitQuote) + 1));
  int closing = FindByte(word, kLimitQuote);
  if (closing < 0) FailSaying(Reason::kBadCommand, "No closing quote mark found; use ~ for spaces in select string");
  ShortString limit = MakeShortString(word.text, static_cast<size_t>(closing));
  DropFront(word, static_cast<size_t>(closing + 1));
  // Taken into the code page as typed, then upper-cased, as the keys are
  // compared: upper-casing UTF-8 bytes as code page 437 would change them.
  if (typedIn) limit = TypedLimit(limit, *typedIn);
  for (int i = 0; i < limit.len; ++i)
    if (limit.text[i] == '~') limit.text[i] = ' ';
  return limit;
}
