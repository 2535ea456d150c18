#include "driver/vdir_rename.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/export_output.h"
#include "driver/vdir_folder.h"

namespace {

constexpr std::string_view kStateLead = ".numbrix-state-";

// The name of a book whose state the folder holds, or empty: a book new to
// it has none, and a book of the same run counts too (a copy given beside
// its original).
std::string_view StateBookOf(std::string_view file) {
  if (!file.starts_with(kStateLead) || file.size() == kStateLead.size() ||
      file.size() - kStateLead.size() > kStateBookMax)
    return {};
  return file.substr(kStateLead.size());
}

// One other book's entries' fields digests, unless its state cannot be
// used: a state that is not sound tells nothing of what it holds.
void TakeFields(VdirSync& sync, const char* file, std::string_view book) {
  int fd = openat(sync.dirFd, file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  StateIndex index;
  char why[160];
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kStateBytesMax &&
      !LoadState({StateRead, &fd, static_cast<uint64_t>(st.st_size)}, index, sync.readBuffer, why)) {
    const auto number = static_cast<uint32_t>(sync.otherBooks.size());
    sync.otherBooks.emplace_back(book);
    for (uint64_t fields : index.fields) sync.otherFields.push_back({fields, number});
  }
  close(fd);
}

}  // namespace

void LoadOtherBooks(VdirSync& sync) {
  const bool wanted = std::any_of(sync.books.begin(), sync.books.end(), [](const auto& b) { return b->mayBeRenamed; });
  DIR* folder = wanted && sync.dirFd >= 0 ? fdopendir(dup(sync.dirFd)) : nullptr;
  if (folder) {
    rewinddir(folder);  // the duplicate shares the folder's offset
    while (const dirent* entry = readdir(folder)) {
      const std::string_view book = StateBookOf(entry->d_name);
      if (!book.empty()) TakeFields(sync, entry->d_name, book);
    }
    closedir(folder);
  }
  std::sort(sync.otherFields.begin(), sync.otherFields.end());
  for (auto& book : sync.books) {
    book->mayBeRenamed = book->mayBeRenamed && !sync.otherFields.empty();
    if (book->mayBeRenamed) book->sameAs.assign(sync.otherBooks.size(), 0);
  }
}

void NoteRecordFields(VdirSync& sync, BookSync& book, uint64_t fields) {
  ++book.looked;
  auto at = std::lower_bound(sync.otherFields.begin(), sync.otherFields.end(), std::pair<uint64_t, uint32_t>{fields, 0});
  // Each book once per record, however many of its entries share the fields.
  for (uint32_t last = ~uint32_t{0}; at != sync.otherFields.end() && at->first == fields; ++at)
    if (at->second != last) ++book.sameAs[last = at->second];
}

void RefuseRenamedBook(const VdirSync& sync, const BookSync& book) {
  if (!book.mayBeRenamed) return;
  const auto best = std::max_element(book.sameAs.begin(), book.sameAs.end());
  if (*best == 0 || *best * 2 <= book.looked) return;
  const std::string other = sync.otherBooks[static_cast<size_t>(best - book.sameAs.begin())];
  const std::string self(book.name.view());
  FailRefused(std::string(sync.dir) + ": holds the cards of book " + other + ", and " + self +
              ", new to this folder, holds the same contacts (" + std::to_string(*best) + " of " +
              std::to_string(book.looked) + "); nothing written. If " + self + " is " + other +
              " renamed (or a copy that takes its place), give --book " + other +
              " to sync it with those cards; to keep both books' cards side by side, give --book " + self);
}
