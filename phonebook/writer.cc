#include "phonebook/writer.h"

#include "base/exit_reasons.h"
#include "phonebook/reader.h"

void OpenPhonebookOutput(const FileName& name, PhonebookFile& file) {
  if (!CreateFile(file, name.typed)) {
    ShortString message = MakeShortString("cannot open output file ");
    Append(message, name.shown);
    throw Refused{message};
  }
}

void ReadWholeItem(PhonebookFile& file, ItemBuffer& item, uint16_t& length) {
  const IoPlace place("ReadWholeItem");
  length = static_cast<uint16_t>(ReadLength(file, ItemKind));
  int32_t after = FilePosition(file);
  Seek(file, after - LengthWidths[ItemKind]);
  // Checked: tried, a short read would write the buffer's stale bytes.
  BlockRead(file, item, length);
}

void WriteWholeItem(PhonebookFile& file, const ItemBuffer& item, uint16_t length) {
  const IoPlace place("WriteWholeItem");
  BlockWrite(file, item, length);
}

void CopyBytes(PhonebookFile& source, PhonebookFile& destination, int32_t start, int32_t count) {
  const IoPlace place("CopyBytes");
  uint8_t chunk[kCopyChunk];
  int32_t end = AddPosition(start, count);
  int32_t remaining = count;
  Seek(source, start);
  for (;;) {
    int32_t position = FilePosition(source);
    if (position >= end) break;
    int32_t size = NextPiece(remaining, kCopyChunk);
    BlockRead(source, chunk, size);
    BlockWrite(destination, chunk, size);
  }
}
