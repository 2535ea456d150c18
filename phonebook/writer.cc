#include "phonebook/writer.h"

#include <cstring>

#include "base/failure.h"
#include "phonebook/reader.h"

void OpenPhonebookOutput(FileSystem& files, OutputSet& outputs, const FileName& name, PhonebookFile& file) {
  if (int error = CreateFile(files, outputs, file, name.typed)) FailOn(Reason::kCannotCreateOutput, name, error);
}

uint8_t* CopyItem(PhonebookFile& source, PhonebookFile& destination, uint16_t& length) try {
  int64_t start = FilePosition(source);
  length = static_cast<uint16_t>(ReadLength(source, ItemKind));
  Seek(source, start);
  // Checked: a short read would write bytes the item does not have.
  ByteSpan item = ViewBytes(source, length);
  uint8_t* copy = nullptr;
  try {
    copy = ReserveWrite(destination, length);
  } catch (Failure& failure) {
    NameRoutine(failure, "WriteWholeItem");
    throw;
  }
  if (!item.empty()) std::memcpy(copy, item.data(), item.size());
  return copy;
} catch (Failure& failure) {
  NameRoutine(failure, "ReadWholeItem");
  throw;
}

void CopyBytes(PhonebookFile& source, PhonebookFile& destination, int64_t start, int64_t count) try {
  ReadInPieces(source, start, count, kWriteBlock, [&](ByteSpan piece) {
    BlockWrite(destination, piece.data(), static_cast<int64_t>(piece.size()));
  });
} catch (Failure& failure) {
  NameRoutine(failure, "CopyBytes");
  throw;
}

HeaderVerdict CopyHeaderBlock(PhonebookFile& input, const FileName& name, PhonebookFile& output) {
  HeaderVerdict verdict = EnterRecords(input, name);
  CopyBytes(input, output, 0, FilePosition(input));
  return verdict;
}
