// The vCard reader's speed: every card of the files named (a folder: its
// files) read and digested, through a source that read(2)s 64 KiB at a time.
//
//   vcard_read_bench CARDS.vcf...|FOLDER...
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "export/vcard_reader.h"

namespace {

// Reads from the descriptor `target` points to, at most 65536 bytes a call, even when `room` is
// larger.
size_t ReadSome(void* target, uint8_t* into, size_t room) {
  ssize_t n = read(*static_cast<int*>(target), into, std::min<size_t>(room, 65536));
  // End of file and a failed read both give 0, so either one ends the input.
  return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    // Only the regular files directly in a folder are taken; its subfolders are not entered.
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& e : std::filesystem::directory_iterator(argv[i]))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  // One reader, card and work area serve all the files, allocated before the clock starts.
  auto reader = std::make_unique<VcardReader>();
  auto card = std::make_unique<VcardCard>();
  auto work = std::make_unique<VcardDigestWork>();
  uint64_t cards = 0, refused = 0, properties = 0, mix = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& path : files) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    // The source holds the address of this pass's `fd`, so the reader must be started again for
    // each file.
    StartVcardReader(*reader, VcardSource{ReadSome, &fd});
    for (VcardStatus s; (s = ReadVcard(*reader, *card)) != VcardStatus::kEnd;) {
      // A refused card is counted and the loop goes on to the next, until kEnd.
      if (s != VcardStatus::kCard) {
        ++refused;
        continue;
      }
      ++cards;
      properties += card->propertyCount;
      // XOR makes the mix independent of the order in which a folder lists its files, and printing
      // it keeps the digests from being optimised away.
      mix ^= DigestVcard(*card, *work).low;
    }
    close(fd);
  }
  CloseVcardReader(*reader);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu files, %llu cards (%llu refused), %llu properties in %.3f s: %.0f cards/s (digest mix %016llx)\n",
              files.size(), static_cast<unsigned long long>(cards), static_cast<unsigned long long>(refused),
              static_cast<unsigned long long>(properties), seconds, static_cast<double>(cards) / seconds,
              static_cast<unsigned long long>(mix));
  return 0;
}
