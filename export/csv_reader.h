// The reader of CSV files of contacts: numbrix-export's own CSV as a
// spreadsheet saves it again (a byte order mark or none, CR LF or LF, the
// columns in any order, ',' or ';' or TAB between cells or the one a
// "sep=" line names, quotes, line breaks inside cells, UTF-8 or
// Windows-1252), and the two address-book layouts it writes, google-csv
// and outlook-csv, read by their column names.
//
// One row at a time, each in fixed memory: a row longer than the reader's
// buffer or with more columns than it takes is refused, named by its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "export/mapping_back.h"
#include "export/vcard_reader.h"  // VcardSource: the bytes to read

constexpr size_t kCsvMaxRowBytes = 1 << 20;  // a row's bytes as read
constexpr int kCsvMaxColumns = 256;

enum class CsvLayout : uint8_t { kNumbrix, kGoogle, kOutlook };

enum class CsvStatus : uint8_t {
  kRow,         // a row was read
  kEnd,         // no further row
  kTooLarge,    // the row passes a limit above; the reader stops
  kUnfinished,  // the file ends inside a quoted cell
  kNoContacts,  // the header names no column of a contact's
};
std::string_view CsvStatusText(CsvStatus status);
std::string_view CsvLayoutName(CsvLayout layout);

// What a column holds: a kind of the layout's and a number (Phone 3).
struct CsvColumn {
  uint8_t kind = 0;
  uint8_t number = 0;
};

struct CsvReader {
  VcardSource source;
  ByteSpan whole;  // without a fill: the bytes read
  size_t begin = 0, end = 0;
  bool finished = false;
  uint64_t line = 0;     // physical lines taken so far
  uint64_t rowLine = 0;  // the line the last row began on, 1 the first
  char delimiter = ',';
  CsvLayout layout = CsvLayout::kNumbrix;
  int columnCount = 0;
  CsvColumn columns[kCsvMaxColumns];
  VcardText names[kCsvMaxColumns];  // the header's cells, in `nameStore`
  int cellCount = 0;
  VcardText cells[kCsvMaxColumns];  // the last row's cells, in `store`
  size_t used = 0;
  uint8_t nameStore[16384];
  uint8_t buffer[kCsvMaxRowBytes + 65536];
  uint8_t store[3 * kCsvMaxRowBytes];  // a byte of Windows-1252 takes up to 3 in UTF-8
};

// A reader over bytes in memory or a source; large, so give it a static or
// heap home. ReadCsvHeader reads the first row and tells the layout.
void StartCsvReader(CsvReader& reader, ByteSpan bytes);
void StartCsvReader(CsvReader& reader, VcardSource source);
CsvStatus ReadCsvHeader(CsvReader& reader);
CsvStatus ReadCsvRow(CsvReader& reader);  // blank lines are passed over

inline std::string_view Cell(const CsvReader& reader, int column) {
  if (column >= reader.cellCount) return {};
  return {reinterpret_cast<const char*>(reader.store) + reader.cells[column].offset, reader.cells[column].length};
}
inline std::string_view ColumnName(const CsvReader& reader, int column) {
  return {reinterpret_cast<const char*>(reader.nameStore) + reader.names[column].offset, reader.names[column].length};
}

// The last row's contact; a column the layout does not read that holds a
// text is a leftover, named by its header.
void MapCsvRow(const CsvReader& reader, MappedContact& mapped);

// Whether a Google phone label names a person, not a kind of number
// (Work, Mobile, Fax, Telex ...), as the way back reads it.
bool IsGooglePersonLabel(std::string_view label);
