#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::string DecodeAll(const CodePage& page, const std::string& bytes, const ByteMask& mask,
                      uint64_t& replaced) {
  uint8_t out[64];
  size_t n = DecodeBytes(page, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, mask,
                         out, replaced);
  return std::string(reinterpret_cast<char*>(out), n);
}

TEST(CodePage, DecodesEachDosCodePageThroughIconv) {
  struct Case {
    int number;
    std::string bytes, utf8;
  } const cases[] = {
      {437, "A\x9B\x86\xE1\xB3\xFF", "A\u00A2\u00E5\u00DF\u2502\u00A0"},
      {850, "\x9B\x86\xE1", "\u00F8\u00E5\u00DF"},
      {852, "\xA5\xE6", "\u0105\u0160"},
      {865, "\x9B", "\u00F8"},
      {866, "\x9B\x86\xE1", "\u042B\u0416\u0441"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    CodePage page;
    ASSERT_TRUE(LoadCodePage(c.number, page));
    uint64_t replaced = 0;
    EXPECT_EQ(DecodeAll(page, c.bytes, ByteMask{}, replaced), c.utf8);
    EXPECT_EQ(replaced, 0u);
  }
  CodePage page;
  EXPECT_FALSE(LoadCodePage(4711, page));
  EXPECT_FALSE(LoadCodePage(0, page));
}

// The table keeps every byte; which ones to replace is the caller's mask.
TEST(CodePage, ControlBytesAreTheCallersChoice) {
  CodePage page;
  ASSERT_TRUE(LoadCodePage(437, page));
  const std::string controls("\x01\t\r\n\x1B\x7F" "a", 7);
  uint64_t replaced = 0;
  EXPECT_EQ(DecodeAll(page, controls, ByteMask{}, replaced), controls);
  EXPECT_EQ(DecodeAll(page, controls, ControlBytes(page), replaced),
            "\uFFFD\t\r\n\uFFFD\uFFFD" "a");
  EXPECT_EQ(replaced, 3u);
  ByteMask mask = ControlBytes(page);
  for (int b = 32; b < 256; ++b) EXPECT_EQ(mask.Has(static_cast<uint8_t>(b)), b == 127) << b;
}

// The mask goes by the character a byte decodes to, not the byte: in the
// EBCDIC pages 0x05 is TAB and 0x25 LF, 0x09 and 0x0A are C1 controls.
TEST(CodePage, ControlBytesAreTheDecodedCharacters) {
  struct Case {
    int number;
    std::string bytes, utf8;
    uint64_t replaced;
  } const cases[] = {
      {437, std::string("\x05\x09\x0A\x0D\x25\x41", 6), "\uFFFD\t\n\r%A", 1},
      {500, std::string("\x05\x09\x0A\x0D\x25\xC1\x15\x07", 8), "\t\uFFFD\uFFFD\r\nA\uFFFD\uFFFD", 4},
      {273, std::string("\x09\x0A\xC1", 3), "\uFFFD\uFFFDA", 2},
      {1047, std::string("\x05\x09\x0A\x25", 4), "\t\uFFFD\uFFFD\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    CodePage page;
    ASSERT_TRUE(LoadCodePage(c.number, page));
    uint64_t replaced = 0;
    EXPECT_EQ(DecodeAll(page, c.bytes, ControlBytes(page), replaced), c.utf8);
    EXPECT_EQ(replaced, c.replaced);
  }
}

// UTF-8 back into the code page: each character its byte; a byte that
// begins no UTF-8 character kept; the first character the page lacks
// stops it.
TEST(CodePage, EncodesUtf8IntoTheCodePage) {
  CodePage page;
  ASSERT_TRUE(LoadCodePage(437, page));
  struct Case {
    std::string utf8, bytes;
    uint32_t missing;
  } const cases[] = {
      {"L\u00F3pez \u2502\u2261\u00A0~", "L\xA2pez \xB3\xF0\xFF~", 0},
      {std::string("\t\r\n\x01\x7F", 5), std::string("\t\r\n\x01\x7F", 5), 0},
      {"a\xA2\xC3", "a\xA2\xC3", 0},
      {"\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80", 0},
      {"ab\u20ACc", "ab", 0x20AC},
      {"\uFFFD", "", 0xFFFD},
      {"x\U0001F600", "x", 0x1F600},
  };
  for (const Case& c : cases) {
    uint8_t out[64];
    EncodeResult result =
        EncodeUtf8(page, {reinterpret_cast<const uint8_t*>(c.utf8.data()), c.utf8.size()}, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), result.made), c.bytes) << c.utf8;
    EXPECT_EQ(result.missing, c.missing) << c.utf8;
  }
  uint8_t out[16];
  const std::string lacking = "a\u20AC\u00FC\U0001F600";
  EncodeResult result = EncodeUtf8(page, {reinterpret_cast<const uint8_t*>(lacking.data()), lacking.size()}, out, '?');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), result.made), "a?\x81?");
  EXPECT_EQ(result.missing, 0x20ACu);
}

}  // namespace

namespace {

// A table look-up per byte is right only where each byte is a character
// alone: pages with double-byte characters or combining marks are refused.
TEST(CodePage, TakesOnlyPagesReadByteByByte) {
  struct Case {
    int number;
    CodePageLoad load;
  } const cases[] = {
      {437, CodePageLoad::kLoaded},          {850, CodePageLoad::kLoaded},
      {857, CodePageLoad::kLoaded},          {1252, CodePageLoad::kLoaded},
      {1258, CodePageLoad::kNotByteByByte},  {1255, CodePageLoad::kNotByteByByte},
      {932, CodePageLoad::kNotByteByByte},   {936, CodePageLoad::kNotByteByByte},
      {949, CodePageLoad::kNotByteByByte},   {950, CodePageLoad::kNotByteByByte},
      {4711, CodePageLoad::kUnknown},        {0, CodePageLoad::kUnknown},
  };
  std::vector<int> listed;
  ForEachCodePage([](int number, void* list) { static_cast<std::vector<int>*>(list)->push_back(number); },
                  &listed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    CodePage page;
    EXPECT_EQ(BuildCodePage(c.number, page), c.load);
    bool inList = std::find(listed.begin(), listed.end(), c.number) != listed.end();
    EXPECT_EQ(inList, c.load == CodePageLoad::kLoaded);
  }
}

// Any page read byte by byte encodes back, each character to its byte.
TEST(CodePage, EncodesUtf8IntoThePagesBytes) {
  struct Case {
    int number;
    std::string utf8, bytes;
    uint32_t missing;
  } const cases[] = {
      {850, "\u00F8\u00E5\u00DF", "\x9B\x86\xE1", 0},
      {866, "\u042B\u0416\u0441", "\x9B\x86\xE1", 0},
      {852, "\u0105\u0160", "\xA5\xE6", 0},
      {866, "\u00F3", "", 0xF3},  // no accented Latin letters in the Cyrillic page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    CodePage page;
    ASSERT_TRUE(LoadCodePage(c.number, page));
    uint8_t out[16];
    EncodeResult result = EncodeUtf8(page, {reinterpret_cast<const uint8_t*>(c.utf8.data()), c.utf8.size()}, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), result.made), c.bytes);
    EXPECT_EQ(result.missing, c.missing);
  }
}

}  // namespace

namespace {

// A report's text decoded byte by byte, as a whole: CR LF is LF, any other
// CR a space (the last one too, as the stream writes it at its close); a
// field's text (`lines` false) keeps every CR.
std::string DecodePlainly(const CodePage& page, const std::string& text, const ByteMask& mask, bool lines = true) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (lines && b == '\r') {
      bool lineEnd = i + 1 < text.size() && text[i + 1] == '\n';
      out += lineEnd ? '\n' : ' ';
      i += lineEnd;
    } else if (mask.Has(b)) {
      out += "\uFFFD";
    } else {
      out.append(reinterpret_cast<const char*>(page.utf8[b]), page.length[b]);
    }
  }
  return out;
}

// `text` through DecodeLines in pieces that end at `cuts`, checking that
// none writes past its room of 4 bytes a byte (and one for a held CR).
std::string DecodeLinesInPieces(const CodePage& page, const std::string& text, const std::vector<size_t>& cuts,
                                const ByteMask& mask, DecodeTier tier) {
  std::string out;
  bool heldCr = false;
  size_t from = 0;
  for (size_t cut : cuts) {
    const size_t n = cut - from, room = 4 * n + 1;
    std::vector<uint8_t> buffer(room + 64, 0xAA);
    size_t made = DecodeLines(page, {reinterpret_cast<const uint8_t*>(text.data()) + from, n}, mask,
                              buffer.data(), heldCr, tier);
    EXPECT_LE(made, room);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(room), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
    out.append(reinterpret_cast<const char*>(buffer.data()), made);
    from = cut;
  }
  return heldCr ? out + ' ' : out;
}

// Each tier of the decoders this processor runs gives what a byte at a time
// gives, wherever the line ends, the other bytes and the pieces' ends fall.
TEST(CodePage, EveryTierDecodesAsByteByByteDoes) {
  std::vector<DecodeTier> tiers;
  for (DecodeTier tier : kDecodeTiers)
    if (TierRuns(tier)) tiers.push_back(tier);
  ASSERT_EQ(tiers.back(), FastestTier());  // the one the program takes is among them
  CodePage page;
  ASSERT_TRUE(LoadCodePage(437, page));
  ByteMask withLetter = ControlBytes(page);
  withLetter.Set('e');  // no longer ASCII kept: the byte step only
  const ByteMask masks[] = {ControlBytes(page), ByteMask{}, withLetter};
  std::vector<std::string> texts;
  for (size_t at = 0; at < 200; ++at)  // a CR LF, a lone CR and CR CR LF at every place of a block
    for (const char* end : {"\r\n", "\r", "\r\r\n", "\n"})
      texts.push_back(std::string(at, 'x') + end + std::string(200 - at, 'y'));
  std::mt19937 random(20261225);
  auto draw = [&random](size_t below) { return static_cast<size_t>(random() % below); };
  const std::string others("\t\x01\x1B\x7F\x80\xC4\xFF", 8);
  for (size_t length = 0; length <= 200; ++length) {
    for (int trial = 0; trial < 20; ++trial) {
      const size_t otherShare = trial % 2 ? 50 : 2;  // in a thousand: few leave whole blocks
      std::string text;
      while (text.size() < length) {
        size_t kind = draw(1000);
        if (kind < otherShare) text += others[draw(others.size())];
        else if (kind < 120) text += "\r\n";
        else if (kind < 150) text += kind % 2 ? '\r' : '\n';
        else text += static_cast<char>(' ' + draw(95));
      }
      text.resize(length);
      texts.push_back(text);
    }
  }
  for (const std::string& text : texts) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at < text.size(); at += 1 + draw(150)) cuts.push_back(at);
    cuts.push_back(text.size());
    for (const ByteMask& mask : masks) {
      const std::string plainly = DecodePlainly(page, text, mask);
      const std::string field = DecodePlainly(page, text, mask, false);
      const auto replacedPlainly = std::count_if(text.begin(), text.end(), [&mask](char c) { return mask.Has(static_cast<uint8_t>(c)); });
      for (DecodeTier tier : tiers) {
        SCOPED_TRACE(static_cast<int>(tier));
        ASSERT_EQ(DecodeLinesInPieces(page, text, {text.size()}, mask, tier), plainly) << text;
        ASSERT_EQ(DecodeLinesInPieces(page, text, cuts, mask, tier), plainly) << text;
        std::vector<uint8_t> out(4 * text.size());
        uint64_t replaced = 0;
        const size_t made = DecodeBytes(page, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, mask,
                                        out.data(), replaced, tier);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.data()), made), field) << text;
        ASSERT_EQ(replaced, static_cast<uint64_t>(replacedPlainly)) << text;
      }
    }
  }
}

}  // namespace
