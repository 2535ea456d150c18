// CSV (RFC 4180) and JSON Lines: every record as one row or one object with
// a column or key for each of the 24 fields, the note and the headings.
#include <cstring>

#include "export/formats.h"
#include "export/mapping.h"

namespace {

// The texts of a record in column order: the 24 fields, then these.
constexpr std::string_view kTrailingColumns[] = {kNoteTextName, "Index Heading", "Name Heading",
                                                 "Phone Heading"};
constexpr int kTextColumns = kFieldCount + 4;

std::string_view ColumnName(int column) {
  return column < kFieldCount ? FieldColumnName(column + 1) : kTrailingColumns[column - kFieldCount];
}

ByteSpan ColumnText(const Contact& c, int column) {
  if (column < kFieldCount) return c.fields[column + 1];
  const ByteSpan trailing[] = {c.note, c.indexHeading, c.nameHeading, c.phoneHeading};
  return trailing[column - kFieldCount];
}

// A cell a spreadsheet would run as a formula is prefixed with a quote; so
// is one that begins with a quote, so that the prefix can always be taken off.
bool NeedsFormulaGuard(std::string_view text) {
  if (text.empty()) return false;
  char c = text[0];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\n' || c == '\r' ||
         c == '\'';
}

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Nonzero when a byte of v is zero.
inline uint64_t ZeroByte(uint64_t v) { return (v - kOnes) & ~v & (kOnes * 0x80); }

// The first quote or line break at or after `i`, or the text's size.
size_t FindRewrite(std::string_view text, size_t i) {
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    if (ZeroByte(x ^ (kOnes * '"')) | ZeroByte(x ^ (kOnes * '\n'))) break;
  }
  while (i < text.size() && text[i] != '"' && text[i] != '\n') ++i;
  return i;
}

}  // namespace

// The scan takes 8 bytes at a time: cells are many and mostly plain (2.2x
// find_first_of, bench/fast_path_bench.cc, BM_CellKind).
int CsvCellKind(std::string_view text) {
  uint64_t comma = 0, rewrite = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    comma |= ZeroByte(x ^ (kOnes * ','));
    rewrite |= ZeroByte(x ^ (kOnes * '"')) | ZeroByte(x ^ (kOnes * '\n'));
  }
  for (; i < text.size(); ++i) {
    comma |= text[i] == ',';
    rewrite |= text[i] == '"' || text[i] == '\n';
  }
  return rewrite ? 2 : comma ? 1 : 0;
}

void PutCsvCell(ByteOut& out, std::string_view text, bool formulaGuard) {
  bool guard = formulaGuard && NeedsFormulaGuard(text);
  int kind = CsvCellKind(text);
  if (kind) PutByte(out, '"');
  if (guard) PutByte(out, '\'');
  size_t start = 0;
  for (size_t i = kind == 2 ? FindRewrite(text, 0) : text.size(); i < text.size();
       i = FindRewrite(text, start)) {
    Put(out, text.substr(start, i - start));
    Put(out, text[i] == '"' ? "\"\"" : "\r\n");
    start = i + 1;
  }
  Put(out, text.substr(start));
  if (kind) PutByte(out, '"');
}

void PutJsonString(ByteOut& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  PutByte(out, '"');
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80) {
      size_t n = Utf8Sequence(text, i);
      if (n > 0) {
        i += n - 1;
        continue;
      }
      Put(out, text.substr(start, i - start));
      Put(out, "\ufffd");
      start = i + 1;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    Put(out, text.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case '"': Put(out, "\\\""); break;
      case '\\': Put(out, "\\\\"); break;
      case '\n': Put(out, "\\n"); break;
      case '\t': Put(out, "\\t"); break;
      case '\r': Put(out, "\\r"); break;
      default: {
        char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        Put(out, std::string_view(escape, 6));
      }
    }
  }
  Put(out, text.substr(start));
  PutByte(out, '"');
}

void WriteCsvHead(ExportSink& sink) {
  ByteOut& out = *sink.out;
  if (sink.bom) Put(out, "\xEF\xBB\xBF");
  for (int column = 0; column < kTextColumns; ++column) {
    Put(out, ColumnName(column));
    PutByte(out, ',');
  }
  Put(out, "UID\r\n");
}

void WriteCsv(ExportSink& sink, const Contact& c) {
  ByteOut& out = *sink.out;
  for (int column = 0; column < kTextColumns; ++column) {
    PutCsvCell(out, Decode(*sink.decoder, ColumnText(c, column)), true);
    PutByte(out, ',');
  }
  Uid uid = MakeUid(c);
  Put(out, std::string_view(uid.text, uid.length));
  Put(out, "\r\n");
}

void WriteJsonLine(ExportSink& sink, const Contact& c) {
  ByteOut& out = *sink.out;
  Uid uid = MakeUid(c);
  Put(out, "{\"uid\":\"");
  Put(out, std::string_view(uid.text, uid.length));
  Put(out, "\",\"phonebook\":");
  PutJsonString(out, c.book);
  Put(out, ",\"offset\":");
  PutNumber(out, c.offset);
  for (int column = 0; column < kTextColumns; ++column) {
    PutByte(out, ',');
    PutJsonString(out, ColumnName(column));
    PutByte(out, ':');
    PutJsonString(out, Decode(*sink.decoder, ColumnText(c, column)));
  }
  Put(out, "}\n");
}
