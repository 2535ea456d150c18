#include "phonebook/writer.h"

#include "app/console_messages.h"
#include "app/run_error.h"
#include "phonebook/reader.h"

void OpenPhonebookOutput(const FileName& name, PhonebookFile& file) {
  if (!CreateFile(file, name.typed)) {
    IoResult();
    ShortString message = MakeShortString("cannot open output file ");
    Append(message, name.shown);
    FatalError(message);
  }
}

void ReadWholeItem(PhonebookFile& file, ItemBuffer& item, uint16_t& length) {
  length = static_cast<uint16_t>(ReadLength(file, ItemKind));
  int32_t after = FilePosition(file);
  CheckIO("ReadWholeItem");
  Seek(file, after - LengthWidths[ItemKind]);
  CheckIO("ReadWholeItem");
  BlockRead(file, item, length);
  // Unchecked, a short read would write the buffer's stale bytes.
  CheckIO("ReadWholeItem");
}

void WriteWholeItem(PhonebookFile& file, const ItemBuffer& item, uint16_t length) {
  BlockWrite(file, item, length);
  CheckIO("WriteWholeItem");
}

void CopyBytes(PhonebookFile& source, PhonebookFile& destination, int32_t start, int32_t count) {
  uint8_t chunk[kCopyChunk];
  int32_t end = AddPosition(start, count);
  int32_t remaining = count;
  Seek(source, start);
  CheckIO("CopyBytes");
  for (;;) {
    int32_t position = FilePosition(source);
    CheckIO("CopyBytes");
    if (position >= end) break;
    int32_t size = NextPiece(remaining, kCopyChunk);
    BlockRead(source, chunk, size);
    CheckIO("CopyBytes");
    BlockWrite(destination, chunk, size);
    CheckIO("CopyBytes");
  }
}
