// The disk as the file layer sees it: names that open to byte stores.
//
// Two backends implement it: PosixFileSystem for the real disk and
// MemoryFileSystem for tests and fuzzers, which need no disk at all.
// Positions are absolute byte offsets; the file layer above keeps its own
// position and buffers, so a backend is asked only for whole blocks.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_output.h"
#include "platform/output_set.h"

constexpr uint32_t kDirectoryAttribute = 0x10;
// The error OpenRead gives for a name that is not a regular file (a pipe,
// a FIFO, a device, a socket): no errno value says it.
constexpr int kNotRegularFile = -1;

// An output's backend is a pending output of the run's set (see
// platform/output_set.h): it takes its name when the set is committed.
struct FileBackend : PendingOutput {
  // Reads up to `count` bytes at `offset`; returns the bytes read (0 at the
  // end of the file) or a negative errno value.
  virtual int64_t ReadAt(int64_t offset, uint8_t* bytes, int64_t count) = 0;
  // Appends all `count` bytes; returns 0 or an errno value.
  virtual int Append(const uint8_t* bytes, int64_t count) = 0;
  virtual int64_t Size() = 0;
  // Sync (of PendingOutput) puts an output's bytes on the disk, so that only
  // Close is left that can fail.
  // Returns 0 or an errno value; the backend is finished either way. An
  // output written to a temporary file takes its name only here.
  virtual int Close() = 0;
  int Place() override { return Close(); }
  // Ends an output that did not finish: its temporary file is removed and
  // a file that had the output's name before is left as it was.
  void Abandon() override { Close(); }
};

struct FileSystem {
  virtual ~FileSystem() = default;
  // The name's attribute bits; 0 when the query fails (no such name).
  virtual uint32_t Attributes(std::string_view name) = 0;
  // Opens an existing regular file for reading, never blocking on a FIFO.
  // Returns nullptr and sets *error (an errno value or kNotRegularFile).
  virtual std::unique_ptr<FileBackend> OpenRead(std::string_view name, int* error) = 0;
  // Creates an output. A regular file is written to a temporary file in the
  // output's directory and takes the output's name (the target of a
  // symbolic link) only when closed; a device or FIFO is written directly.
  // A temporary name is kept in `cleanup`, the registry of the output's set.
  virtual std::unique_ptr<FileBackend> Create(std::string_view name, CleanupRegistry& cleanup, int* error) = 0;
  // True when both names reach one existing file.
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;
};

// An output on the real disk: the one safe output, written through
// `out.fd`, which takes its name at Close (the commit), once its bytes are
// on the disk, and is removed when the run does not commit it.
struct FileOutput : FileBackend {
  ~FileOutput() override { AbandonOutput(out); }
  int64_t ReadAt(int64_t, uint8_t*, int64_t) override { return -EBADF; }
  int Append(const uint8_t* bytes, int64_t count) override;
  int64_t Size() override;
  int Sync() override { return SyncOutput(out); }
  int Close() override { return PlaceOutput(out); }
  void Abandon() override { AbandonOutput(out); }
  std::string ChangedFolder() const override { return PlacedIn(out); }
  AtomicOutput out;
};

// The real disk. A name whose typed spelling does not exist falls back to
// the one entry of its directory that matches it without regard to letter
// case, as the phonebooks were named on a disk that did not tell case apart.
struct PosixFileSystem : FileSystem {
  uint32_t Attributes(std::string_view name) override;
  std::unique_ptr<FileBackend> OpenRead(std::string_view name, int* error) override;
  std::unique_ptr<FileBackend> Create(std::string_view name, CleanupRegistry& cleanup, int* error) override;
  bool SameFile(std::string_view a, std::string_view b) override;
};

// Files held in memory, by exact name, with the same case fallback.
struct MemoryFileSystem : FileSystem {
  uint32_t Attributes(std::string_view name) override;
  std::unique_ptr<FileBackend> OpenRead(std::string_view name, int* error) override;
  std::unique_ptr<FileBackend> Create(std::string_view name, CleanupRegistry& cleanup, int* error) override;
  bool SameFile(std::string_view a, std::string_view b) override;

  // The entry a name reaches, or nullptr.
  std::vector<uint8_t>* Find(std::string_view name);
  void Put(std::string_view name, std::string_view bytes);
  std::string Get(std::string_view name);

  std::map<std::string, std::vector<uint8_t>, std::less<>> files;
  std::vector<std::string> directories;
  std::vector<std::string> readOnly;
};
