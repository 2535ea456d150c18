// The CSV reader over arbitrary bytes: the first byte chooses how many
// bytes the source gives at a time. Every row's cells must lie in the
// reader's store and be UTF-8, reading whole or in pieces must give the
// same rows, and each row's contact must map back and, when its texts go
// into code page 437, compose into a record the reader takes.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "export/book_text.h"
#include "export/csv_reader.h"
#include "fuzz/pieces.h"
#include "export/text.h"
#include "phonebook/composer.h"

namespace {

void CheckUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t k = Utf8Sequence(s, i);
    Check(k > 0);
    i += k;
  }
}

// A digest of the rows read, and the statuses, to compare the two reads.
struct Outcome {
  uint64_t hash = 1469598103934665603ull;
  CsvStatus last = CsvStatus::kEnd;
  uint64_t rows = 0;
  void Add(std::string_view s) {
    for (char c : s) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    hash = (hash ^ 0xFF) * 1099511628211ull;
  }
};

struct Tools {
  CsvReader reader;
  MappedContact mapped;
  CodePage page;
  TextDecoder decoder;
  BookTextEncoder encoder;
  RecordComposer composer;
  SharedParts shared;
  Tools() {
    LoadCodePage(437, page);
    decoder.page = &page;
    StartBookTextEncoder(encoder, page, 437, false);
  }
};

void ReadAll(Tools& t, Outcome& outcome, bool compose) {
  CsvReader& r = t.reader;
  CsvStatus status = ReadCsvHeader(r);
  for (; status == CsvStatus::kRow; status = ReadCsvRow(r)) {
    Check(r.cellCount <= kCsvMaxColumns && r.columnCount <= kCsvMaxColumns);
    for (int c = 0; c < r.cellCount; ++c) {
      Check(r.cells[c].offset + uint64_t{r.cells[c].length} <= sizeof r.store);
      CheckUtf8(Cell(r, c));
      outcome.Add(Cell(r, c));
    }
    ++outcome.rows;
    if (outcome.rows == 1) continue;  // the header
    MapCsvRow(r, t.mapped);
    for (std::string_view text : t.mapped.texts) CheckUtf8(text);
    BookTextRefusal refusal;
    if (!compose || !MakeBookEdit(t.encoder, t.decoder, nullptr, t.mapped, refusal)) continue;
    ComposedRecord made = ComposeNewRecord(t.composer, t.shared, t.encoder.edit);
    Check(made.refusal != ComposeRefusal::kReadBackDiffers);
  }
  outcome.last = status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tools* tools = new Tools;
  if (size < 1) return 0;
  Outcome whole, pieces;
  StartCsvReader(tools->reader, ByteSpan(data + 1, size - 1));
  ReadAll(*tools, whole, true);
  Pieces p{data + 1, size - 1, 0, size_t{data[0]} + 1};
  StartCsvReader(tools->reader, VcardSource{Fill, &p});
  ReadAll(*tools, pieces, false);
  Check(whole.hash == pieces.hash && whole.rows == pieces.rows && whole.last == pieces.last);
  return 0;
}
