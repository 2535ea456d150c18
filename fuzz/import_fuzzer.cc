// numbrix-import over an arbitrary phonebook and arbitrary cards: the first
// two bytes give the phonebook's length, its bytes follow, then the cards.
// A phonebook the reader takes, with the cards' contacts written in, reads
// back whole with one record more for each contact added; with nothing
// changed or added it is the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/failure.h"
#include "driver/import_book.h"
#include "driver/import_contacts.h"
#include "export/record_source.h"
#include "platform/file_system.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A file in memory holding `bytes`, or empty; its path through /proc.
int MemoryFile(const uint8_t* bytes, size_t size) {
  int fd = memfd_create("import-fuzz", 0);
  Check(fd >= 0);
  Check(size == 0 || write(fd, bytes, size) == static_cast<ssize_t>(size));
  return fd;
}
std::string PathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

size_t CountRecords(const std::string& path) {
  PosixFileSystem files;
  size_t records = 0;
  ReadContacts(files, path, Selection{}, [](const Contact&, void* n) { ++*static_cast<size_t*>(n); }, &records);
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImportBuffers* b = [] {
    auto* buffers = new ImportBuffers;
    LoadCodePage(437, buffers->page);
    buffers->decoder.page = &buffers->page;
    buffers->decoder.replace = ControlBytes(buffers->page);
    StartBookTextEncoder(buffers->encoder, buffers->page, 437, false);
    return buffers;
  }();
  if (size < 2) return 0;
  const size_t bookSize = std::min<size_t>(size - 2, data[0] | data[1] << 8);
  const int in = MemoryFile(data + 2, bookSize);
  auto book = std::make_unique<ImportBook>();
  try {
    OpenImportBook(*book, PathOf(in), MakeBookName("PHONE.ADR"), b->decoder, true);
  } catch (const Failure&) {
    close(in);
    return 0;  // a phonebook the reader refuses is no import's
  }
  const ImportOptions options{false, true};
  ImportRun run{&options, book.get(), b, {}};
  StartVcardReader(b->vcards, ByteSpan(data + 2 + bookSize, size - 2 - bookSize));
  for (int cards = 0; cards < 64; ++cards) {
    const VcardStatus status = ReadVcard(b->vcards, b->card);
    if (status == VcardStatus::kEnd) break;
    if (status != VcardStatus::kCard) continue;
    MapCardBack(b->card, b->mapped);
    ImportContact(run, "card");
  }
  CloseVcardReader(b->vcards);
  const int out = MemoryFile(nullptr, 0);
  Check(WriteImportedBook(*book, out) == 0);
  Check(CountRecords(PathOf(out)) == book->recordCount + run.tally.added);
  if (!run.tally.changed && !run.tally.added) {
    const off_t written = lseek(out, 0, SEEK_END);
    Check(written == static_cast<off_t>(bookSize));
    std::string bytes(bookSize, '\0');
    Check(bookSize == 0 || pread(out, bytes.data(), bookSize, 0) == static_cast<ssize_t>(bookSize));
    Check(bytes.compare(0, bookSize, reinterpret_cast<const char*>(data + 2), bookSize) == 0);
  }
  close(out);
  close(in);
  return 0;
}
