// CSV (RFC 4180) and JSON Lines: every record as one row or one object with
// a column or key for each of the 24 fields, the note and the headings.
#include "export/formats.h"
#include "export/mapping.h"

namespace {

// The texts of a record in column order: the 24 fields, then these.
constexpr std::string_view kTrailingColumns[] = {"Note", "Index Heading", "Name Heading",
                                                 "Phone Heading"};
constexpr int kTextColumns = kFieldCount + 4;

std::string_view ColumnName(int column) {
  return column < kFieldCount ? std::string_view(FieldNames[column + 1])
                              : kTrailingColumns[column - kFieldCount];
}

Bytes ColumnText(const Contact& c, int column) {
  if (column < kFieldCount) return c.fields[column + 1];
  const Bytes trailing[] = {c.note, c.indexHeading, c.nameHeading, c.phoneHeading};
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

// The bytes that make a cell quoted (',', '"', line breaks), and of those
// the ones written other than as they are.
struct CellBytes {
  uint8_t kind[256] = {};  // 1: quote the cell, 2: and rewrite the byte
  constexpr CellBytes() {
    kind[static_cast<uint8_t>(',')] = kind[static_cast<uint8_t>('\r')] = 1;
    kind[static_cast<uint8_t>('"')] = kind[static_cast<uint8_t>('\n')] = 2;
  }
};
constexpr CellBytes kCell;

void PutCell(ByteOut& out, std::string_view text) {
  bool guard = NeedsFormulaGuard(text);
  uint8_t worst = 0;
  for (char c : text) worst |= kCell.kind[static_cast<uint8_t>(c)];
  if (worst) PutByte(out, '"');
  if (guard) PutByte(out, '\'');
  size_t start = 0;
  for (size_t i = 0; worst & 2 && i < text.size(); ++i) {
    char c = text[i];
    if (kCell.kind[static_cast<uint8_t>(c)] != 2) continue;
    Put(out, text.substr(start, i - start));
    Put(out, c == '"' ? "\"\"" : "\r\n");
    start = i + 1;
  }
  Put(out, text.substr(start));
  if (worst) PutByte(out, '"');
}

void PutJsonString(ByteOut& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  PutByte(out, '"');
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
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

}  // namespace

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
    PutCell(out, Decode(*sink.decoder, ColumnText(c, column)));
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
