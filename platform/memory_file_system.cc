#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/text_case.h"
#include "platform/file_system.h"

namespace {

struct MemoryFile : FileBackend {
  explicit MemoryFile(std::vector<uint8_t>* store) : bytes(store) {}

  int64_t ReadAt(int64_t offset, uint8_t* out, int64_t count) override {
    int64_t size = static_cast<int64_t>(bytes->size());
    if (offset >= size) return 0;
    int64_t n = std::min(count, size - offset);
    std::memcpy(out, bytes->data() + offset, static_cast<size_t>(n));
    return n;
  }

  int Append(const uint8_t* in, int64_t count) override {
    bytes->insert(bytes->end(), in, in + count);
    return 0;
  }

  int64_t Size() override { return static_cast<int64_t>(bytes->size()); }
  int Close() override { return 0; }

  std::vector<uint8_t>* bytes;
};

// An output written to a store of its own, which replaces the named file's
// bytes only when closed, as the real disk's temporary file does.
struct MemoryOutput : MemoryFile {
  MemoryOutput(MemoryFileSystem& owner, std::string target)
      : MemoryFile(&pending), disk(owner), name(std::move(target)) {}
  int Close() override {
    disk.files[name] = std::move(pending);
    return 0;
  }
  void Abandon() override { pending.clear(); }
  MemoryFileSystem& disk;
  std::string name;
  std::vector<uint8_t> pending;
};

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<uint8_t>* MemoryFileSystem::Find(std::string_view name) {
  auto exact = files.find(name);
  if (exact != files.end()) return &exact->second;
  std::vector<uint8_t>* match = nullptr;
  int matches = 0;
  for (auto& [stored, bytes] : files) {
    if (SameButAsciiCase(stored, name)) {
      match = &bytes;
      ++matches;
    }
  }
  return matches == 1 ? match : nullptr;
}

uint32_t MemoryFileSystem::Attributes(std::string_view name) {
  if (Contains(directories, name)) return 0x10;
  return Find(name) ? 0x20 : 0;
}

std::unique_ptr<FileBackend> MemoryFileSystem::OpenRead(std::string_view name, int* error) {
  std::vector<uint8_t>* store = Find(name);
  if (!store) {
    *error = Contains(directories, name) ? EISDIR : ENOENT;
    return nullptr;
  }
  return std::make_unique<MemoryFile>(store);
}

std::unique_ptr<FileBackend> MemoryFileSystem::Create(std::string_view name, CleanupRegistry&, int* error) {
  if (name.empty() || Contains(directories, name) || Contains(readOnly, name)) {
    *error = name.empty() ? ENOENT : EACCES;
    return nullptr;
  }
  return std::make_unique<MemoryOutput>(*this, std::string(name));
}

bool MemoryFileSystem::SameFile(std::string_view a, std::string_view b) {
  std::vector<uint8_t>* fa = Find(a);
  return fa && fa == Find(b);
}

void MemoryFileSystem::Put(std::string_view name, std::string_view bytes) {
  files[std::string(name)].assign(bytes.begin(), bytes.end());
}

std::string MemoryFileSystem::Get(std::string_view name) {
  std::vector<uint8_t>* store = Find(name);
  return store ? std::string(store->begin(), store->end()) : std::string();
}
