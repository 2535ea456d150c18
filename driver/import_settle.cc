/*
 * Reads two copies of one card whole and compares them, first byte by byte, then by a digest of
 * what each says. Equal bytes need no write; equal digests put the second copy's bytes into the
 * first file; anything else is reported as a conflict with status 3 and no write. Files that
 * cannot be read or written leave through the Fail calls, not through the returned status.
 */
#include "driver/import_settle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/export_output.h"
#include "driver/export_vdir.h"
#include "driver/failure_words.h"
#include "platform/block_io.h"

namespace {

// The card's bytes, refused past the most a card is read.
std::vector<uint8_t> ReadCardFile(const char* path) {
  // O_NONBLOCK keeps a pipe without a writer from holding up the open; the regular file test below
  // then refuses it.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailWriting(path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kVcardMaxBytes) {
    close(fd);
    FailRefused(std::string(path) + ": not a card that can be read");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  const int error = ReadAll(fd, bytes.data(), bytes.size(), got);
  close(fd);
  // Fewer bytes than fstat promised, with no error, means the file shrank meanwhile; a partial
  // card is not compared but reported as EIO.
  if (error || got != bytes.size()) FailWriting(path, error ? error : EIO);
  return bytes;
}

// What the card says (FoldedCardDigest), or 0 for bytes that are no card;
// its FN and UID in `named`, as a conflict names the contact.
uint64_t SaysWhat(const std::vector<uint8_t>& bytes, std::string& named) {
  auto reader = std::make_unique<VcardReader>();
  auto card = std::make_unique<VcardCard>();
  StartVcardReader(*reader, ByteSpan{bytes.data(), bytes.size()});
  uint64_t digest = 0;
  if (ReadVcard(*reader, *card) == VcardStatus::kCard) {
    digest = FoldedCardDigest(*card);
    for (const char* name : {"FN", "UID"}) {
      const uint32_t at = FindProperty(*card, name);
      // An index equal to the count means the card lacks the property, so it is left out of the
      // name.
      if (at == card->propertyCount) continue;
      named += named.empty() ? "" : ", ";
      named += std::string(name) + " " + EscapedText(ValuePart(*card, card->properties[at], 0));
    }
  }
  CloseVcardReader(*reader);
  return digest;
}

}  // namespace

int SettleCards(const char* folderCopy, const char* serverCopy) {
  const std::vector<uint8_t> mine = ReadCardFile(folderCopy), theirs = ReadCardFile(serverCopy);
  std::string named, unused;
  const uint64_t said = SaysWhat(mine, named);
  if (mine == theirs) return 0;
  // 0 stands for no card, so two unreadable copies, both 0, do not count as saying the same.
  if (said == 0 || said != SaysWhat(theirs, unused)) {
    PrintError("numbrix-import: conflict: %s: changed on both sides since the last sync; both left as they are\n",
               named.empty() ? EscapedText(folderCopy).c_str() : named.c_str());
    return 3;
  }
  int fd = open(folderCopy, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) FailWriting(folderCopy, errno);
  const int error = WriteAll(fd, theirs.data(), theirs.size());
  if (close(fd) != 0 || error) FailWriting(folderCopy, error ? error : errno);
  return 0;
}
