#include "driver/export_vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/export_output.h"

namespace {

std::string Path(const char* dir, std::string_view name) { return std::string(dir) + "/" + std::string(name); }

std::string MarkerName(const BookName& book) { return ".numbrix-export-" + std::string(book.view()); }

// The phonebook's path as the marker holds it: absolute, links resolved.
std::string SourcePath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

// The file `name` of the folder `dirFd`, if there is one: its size, and
// its bytes when it has `want` of them (whatever its size with SIZE_MAX).
// False when there is no such file.
bool ReadFile(int dirFd, const char* name, size_t want, std::vector<uint8_t>& bytes, OldCard& old) {
  int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    FailWriting(name, errno);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) st.st_size = -1;
  old = {static_cast<uint64_t>(st.st_size), {}};
  if (st.st_size >= 0 && (want == SIZE_MAX || old.size == want)) {
    bytes.resize(old.size);
    size_t got = 0;
    if (int error = ReadAll(fd, bytes.data(), bytes.size(), got)) {
      close(fd);
      FailWriting(name, error);
    }
    old.bytes = ByteSpan(bytes.data(), got);
  }
  close(fd);
  return true;
}

void WriteWhole(int fd, const std::string& name, const uint8_t* bytes, size_t count) {
  if (int error = WriteAll(fd, bytes, count)) FailWriting(name, error);
}

// ByteOut's drain into a card held in memory.
void AppendToCard(ByteOut& out) {
  auto& card = *static_cast<std::vector<uint8_t>*>(out.target);
  card.insert(card.end(), out.data, out.data + out.used);
  out.used = 0;
}

// Refuses a folder whose cards of `book` another phonebook holds; true when
// its marker already names this one.
bool CheckHolder(int dirFd, const char* dir, const BookName& book, const char* path) {
  std::vector<uint8_t> text;
  OldCard marker{};
  if (!ReadFile(dirFd, MarkerName(book).c_str(), SIZE_MAX, text, marker)) return false;
  std::string holder(marker.bytes.begin(), marker.bytes.end());
  while (!holder.empty() && holder.back() == '\n') holder.pop_back();
  // A phonebook that moved leaves nothing at its old place: its cards go
  // with it.
  if (holder == SourcePath(path)) return true;
  struct stat st;
  if (holder.empty() || stat(holder.c_str(), &st) != 0) return false;
  FailRefused(std::string(dir) + ": holds the cards of " + holder + " as book " + std::string(book.view()) +
              "; give this phonebook another name with --book NAME");
}

// The marker goes into place with the new cards, in the one commit.
void WriteHolder(VdirSync& sync, const BookName& book, const char* path) {
  std::string marker = Path(sync.dir, MarkerName(book)), source = SourcePath(path) + "\n";
  int fd = CreateInFolder(*sync.folder, MarkerName(book));
  if (fd < 0) FailWriting(marker, errno);
  WriteWhole(fd, marker, reinterpret_cast<const uint8_t*>(source.data()), source.size());
  if (CloseInFolder(*sync.folder, fd) != 0) FailWriting(marker, errno);
}

void RemoveCard(std::string_view name, void* context) {
  const char* dir = static_cast<const char*>(context);
  std::string path = Path(dir, name);
  if (unlink(path.c_str()) != 0 && errno != ENOENT) FailWriting(path, errno);
}

}  // namespace

void BeginVdirSync(VdirSync& sync, OutputSet& outputs, const char* dir, const std::vector<BookName>& books,
                   const std::vector<const char*>& paths) {
  sync.dir = dir;
  sync.folder = &OpenVdir(outputs, dir);
  sync.dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync.dirFd < 0) FailWriting(dir, errno);
  sync.markerCurrent.clear();
  for (size_t i = 0; i < books.size(); ++i) {
    sync.markerCurrent.push_back(CheckHolder(sync.dirFd, dir, books[i], paths[i]));
    SyncBook(sync.plan, books[i]);
  }
  DIR* folder = fdopendir(dup(sync.dirFd));
  if (!folder) FailWriting(dir, errno);
  while (dirent* entry = readdir(folder)) NoteFile(sync.plan, entry->d_name);
  closedir(folder);
  FinishListing(sync.plan);
}

void SyncCard(VdirSync& sync, const Contact& contact,
              void (*write)(ByteOut& out, const Contact& contact, void* context), void* context) {
  sync.card.clear();
  ByteOut out{sync.cardBuffer.get(), kCardBufferSize, 0, AppendToCard, &sync.card};
  write(out, contact, context);
  Flush(out);
  Uid uid = MakeUid(contact);
  char name[sizeof uid.text + 8];
  std::snprintf(name, sizeof name, "%.*s.vcf", static_cast<int>(uid.length), uid.text);
  ByteSpan fresh(sync.card.data(), sync.card.size());
  OldCard old{};
  bool existed = HasCard(sync.plan, name) && ReadFile(sync.dirFd, name, fresh.size(), sync.old, old);
  if (PlanCard(sync.plan, name, fresh, existed ? &old : nullptr) == CardAction::kKeep) return;
  int fd = CreateCard(*sync.folder, name);
  WriteWhole(fd, name, fresh.data(), fresh.size());
  if (CloseInFolder(*sync.folder, fd) != 0) FailWriting(name, errno);
}

void FinishVdirCards(VdirSync& sync, const std::vector<BookName>& books, const std::vector<const char*>& paths) {
  for (size_t i = 0; i < books.size(); ++i)
    if (!sync.markerCurrent[i]) WriteHolder(sync, books[i], paths[i]);
}

std::string RemoveGoneCards(VdirSync& sync) {
  PlanRemovals(sync.plan, RemoveCard, const_cast<char*>(sync.dir));
  close(sync.dirFd);
  sync.dirFd = -1;
  return std::string(sync.dir) + ": " + SyncSummary(sync.plan);
}
