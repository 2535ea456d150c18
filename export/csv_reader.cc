#include "export/csv_reader.h"

#include <algorithm>
#include <cstring>

#include "export/text.h"

namespace {

const uint8_t* Data(const CsvReader& r) { return r.source.fill ? r.buffer : r.whole.data(); }

// Where the row that begins at `from` ends (its line break) and where the
// next begins, counting the lines it spans; kMore when the data ends first.
enum class RowEnd : uint8_t { kFound, kMore, kOpenQuote };
RowEnd FindRowEnd(const uint8_t* p, size_t from, size_t to, char delimiter, size_t& rowEnd, size_t& next,
                  uint64_t& lines) {
  bool quoted = false, cellStart = true;
  uint64_t n = 0;
  for (size_t i = from; i < to; ++i) {
    const uint8_t c = p[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < to && p[i + 1] == '"') ++i;
        else quoted = false;
      } else if (c == '\n' || (c == '\r' && (i + 1 == to || p[i + 1] != '\n'))) {
        ++n;
      }
      continue;
    }
    if (c == '"' && cellStart) quoted = true;
    cellStart = c == static_cast<uint8_t>(delimiter);
    if (c == '\r' || c == '\n') {
      // A CR at the data's end may have its LF still to come.
      if (c == '\r' && i + 1 == to) break;
      rowEnd = i;
      next = i + 1 + (c == '\r' && p[i + 1] == '\n');
      lines += n + 1;
      return RowEnd::kFound;
    }
  }
  return quoted ? RowEnd::kOpenQuote : RowEnd::kMore;
}

// Windows-1252's 0x80 to 0x9F, for a file a spreadsheet saved in it; the
// rest of its upper half is ISO-8859-1's.
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

size_t PutCodePoint(uint8_t* out, uint32_t c) {
  if (c < 0x80) return out[0] = static_cast<uint8_t>(c), 1;
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | c >> 6), out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | c >> 12), out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

// Appends one byte of a cell as UTF-8: well-formed UTF-8 is kept, any
// other byte taken as Windows-1252. Line breaks become LF.
struct CellWriter {
  uint8_t* out;
  size_t n = 0;
  void Text(const uint8_t* p, size_t len) {
    std::string_view text(reinterpret_cast<const char*>(p), len);
    for (size_t i = 0; i < len;) {
      if (p[i] == '\r') {
        out[n++] = '\n';
        i += i + 1 < len && p[i + 1] == '\n' ? 2 : 1;
        continue;
      }
      size_t k = Utf8Sequence(text, i);
      if (k > 0) {
        std::memcpy(out + n, p + i, k);
        n += k, i += k;
        continue;
      }
      n += PutCodePoint(out + n, p[i] < 0xA0 ? kWindows1252[p[i] - 0x80] : p[i]);
      ++i;
    }
  }
};

// Splits the row [from, to) into cells at `store`; false past the column limit.
bool SplitRow(const uint8_t* p, size_t from, size_t to, char delimiter, uint8_t* store, VcardText* cells,
              int& count) {
  count = 0;
  CellWriter w{store};
  size_t i = from;
  for (;;) {
    if (count == kCsvMaxColumns) return false;
    const size_t start = w.n;
    if (i < to && p[i] == '"') {
      ++i;
      for (;;) {
        size_t j = i;
        while (j < to && p[j] != '"') ++j;
        w.Text(p + i, j - i);
        if (j + 1 < to && p[j + 1] == '"') {
          w.out[w.n++] = '"';
          i = j + 2;
          continue;
        }
        i = std::min(j + 1, to);
        break;
      }
    }
    // An unquoted cell, or what follows a closing quote, up to the delimiter.
    size_t j = i;
    while (j < to && p[j] != static_cast<uint8_t>(delimiter)) ++j;
    w.Text(p + i, j - i);
    cells[count++] = {static_cast<uint32_t>(start), static_cast<uint32_t>(w.n - start)};
    if (j >= to) return true;
    i = j + 1;
  }
}

// Makes the next row whole in the buffer; its bounds, or the status.
CsvStatus NextRow(CsvReader& r, size_t& rowBegin, size_t& rowEnd) {
  for (;;) {
    const uint8_t* data = Data(r);
    size_t next = 0;
    uint64_t lines = 0;
    const RowEnd found = FindRowEnd(data, r.begin, r.end, r.delimiter, rowEnd, next, lines);
    if (found == RowEnd::kFound) {
      rowBegin = r.begin;
      r.begin = next;
      r.rowLine = r.line + 1;
      r.line += lines;
      if (rowEnd - rowBegin > kCsvMaxRowBytes) return CsvStatus::kTooLarge;
      return CsvStatus::kRow;
    }
    if (r.finished || !r.source.fill) {
      r.finished = true;
      r.rowLine = r.line + 1;
      if (found == RowEnd::kOpenQuote) return CsvStatus::kUnfinished;
      rowBegin = r.begin;
      rowEnd = r.end;
      if (rowEnd > rowBegin && data[rowEnd - 1] == '\r') --rowEnd;  // a last CR with nothing after it
      r.begin = r.end;
      ++r.line;
      if (rowEnd - rowBegin > kCsvMaxRowBytes) return CsvStatus::kTooLarge;
      return rowEnd > rowBegin ? CsvStatus::kRow : CsvStatus::kEnd;
    }
    if (r.begin == 0 && r.end == sizeof r.buffer) {
      r.rowLine = r.line + 1;
      return CsvStatus::kTooLarge;
    }
    std::memmove(r.buffer, r.buffer + r.begin, r.end - r.begin);
    r.end -= r.begin;
    r.begin = 0;
    const size_t got = r.source.fill(r.source.target, r.buffer + r.end, sizeof r.buffer - r.end);
    if (got == 0) r.finished = true;
    r.end += got;
  }
}

// The header row's cells as the columns' names, without outer blanks.
void KeepNames(CsvReader& r) {
  r.columnCount = r.cellCount;
  size_t used = 0;
  for (int c = 0; c < r.cellCount; ++c) {
    std::string_view name = Cell(r, c);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const size_t n = std::min(name.size(), sizeof r.nameStore - used);
    std::memcpy(r.nameStore + used, name.data(), n);
    r.names[c] = {static_cast<uint32_t>(used), static_cast<uint32_t>(n)};
    used += n;
  }
}

}  // namespace

// The layouts' column names, csv_back.cc.
int ScoreLayout(const CsvReader& reader, CsvLayout layout);
void NameColumns(CsvReader& reader);

void StartCsvReader(CsvReader& r, ByteSpan bytes) {
  r.source = {};
  r.whole = bytes;
  r.begin = 0;
  r.end = bytes.size();
  r.finished = true;
  r.line = r.rowLine = 0;
  r.columnCount = r.cellCount = 0;
}

void StartCsvReader(CsvReader& r, VcardSource source) {
  StartCsvReader(r, ByteSpan{});
  r.source = source;
  r.finished = false;
}

CsvStatus ReadCsvRow(CsvReader& r) {
  for (;;) {
    size_t rowBegin = 0, rowEnd = 0;
    const CsvStatus status = NextRow(r, rowBegin, rowEnd);
    if (status != CsvStatus::kRow) return status;
    if (rowEnd == rowBegin) continue;
    if (!SplitRow(Data(r), rowBegin, rowEnd, r.delimiter, r.store, r.cells, r.cellCount))
      return CsvStatus::kTooLarge;
    return CsvStatus::kRow;
  }
}

CsvStatus ReadCsvHeader(CsvReader& r) {
  // The header is read once for each delimiter: the buffer is filled first
  // so that it never moves under them. The byte order mark is no part of
  // the first name.
  while (r.source.fill && !r.finished && r.end < sizeof r.buffer) {
    const size_t got = r.source.fill(r.source.target, r.buffer + r.end, sizeof r.buffer - r.end);
    r.finished = got == 0;
    r.end += got;
  }
  if (r.end - r.begin >= 3 && std::memcmp(Data(r) + r.begin, "\xEF\xBB\xBF", 3) == 0) {
    r.begin += 3;
    if (r.source.fill) {
      std::memmove(r.buffer, r.buffer + 3, r.end - 3);
      r.end -= 3;
      r.begin = 0;
    }
  }
  // A spreadsheet's "sep=;" line names the delimiter; else it is the one
  // that names the most columns of one layout.
  char delimiters[3] = {',', ';', '\t'};
  int tries = 3;
  const uint8_t* data = Data(r) + r.begin;
  const size_t left = r.end - r.begin;
  if (left >= 6 && std::memcmp(data, "sep=", 4) == 0 && (data[5] == '\r' || data[5] == '\n')) {
    delimiters[0] = static_cast<char>(data[4]);
    tries = 1;
    r.begin += 6 + (data[5] == '\r' && left > 6 && data[6] == '\n');
    ++r.line;
  }
  const size_t begin = r.begin;
  const uint64_t line = r.line;
  int best = 0;
  char chosen = delimiters[0];
  CsvLayout layout = CsvLayout::kNumbrix;
  for (int t = 0; t < tries; ++t) {
    const char delimiter = delimiters[t];
    r.begin = begin, r.line = line, r.delimiter = delimiter;
    const CsvStatus status = ReadCsvRow(r);
    if (status != CsvStatus::kRow) return status == CsvStatus::kEnd ? CsvStatus::kNoContacts : status;
    KeepNames(r);
    for (CsvLayout l : {CsvLayout::kNumbrix, CsvLayout::kGoogle, CsvLayout::kOutlook}) {
      const int score = ScoreLayout(r, l);
      if (score > best) best = score, chosen = delimiter, layout = l;
    }
  }
  if (best == 0) return CsvStatus::kNoContacts;
  r.begin = begin, r.line = line, r.delimiter = chosen, r.layout = layout;
  if (ReadCsvRow(r) != CsvStatus::kRow) return CsvStatus::kNoContacts;
  KeepNames(r);
  NameColumns(r);
  return CsvStatus::kRow;
}

std::string_view CsvStatusText(CsvStatus status) {
  switch (status) {
    case CsvStatus::kRow: return "a row";
    case CsvStatus::kEnd: return "the end";
    case CsvStatus::kTooLarge: return "a row larger than the reader takes (1 MiB, 256 columns)";
    case CsvStatus::kUnfinished: return "a quoted cell the file ends in";
    case CsvStatus::kNoContacts: return "a header that names no column of a contact's";
  }
  return "";
}

std::string_view CsvLayoutName(CsvLayout layout) {
  return layout == CsvLayout::kGoogle ? "google-csv" : layout == CsvLayout::kOutlook ? "outlook-csv" : "csv";
}
