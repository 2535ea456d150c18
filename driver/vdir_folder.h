// The vdir's folder as the sync meets it: its lock, a killed run's
// staging, the files read from it, and the lines that name its cards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_span.h"
#include "driver/export_vdir.h"

inline constexpr const char* kVdirLockName = ".numbrix-lock";

inline std::string VdirPath(const char* dir, std::string_view name) {
  return std::string(dir) + "/" + std::string(name);
}
inline ByteSpan NameBytes(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }
inline std::string_view NameText(ByteSpan bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The folders that hold the vdir, as the man page promises; the vdir
// itself is made whole at the commit.
void MakeParents(const char* dir);

// The lock of the folder, held until the process ends; a second run is
// refused at once rather than left waiting on a run that may be stuck.
int LockFolder(int dirFd, const char* dir);

// Under the lock no other run's staging is alive: what is left is a killed
// run's, whose cards never took their names.
void ClearStaging(int dirFd);

// A file of the folder, never a FIFO or device and never past `limit`
// bytes: -1 none, 0 read into `bytes`, 1 there but not a card to read.
int ReadFolderFile(int dirFd, const char* name, uint64_t limit, std::vector<uint8_t>& bytes);

// A sync state's bytes read where they lie (a StateSource's readAt, its
// context the state's file descriptor).
bool StateRead(uint64_t offset, uint8_t* into, size_t count, void* context);

// --dry-run: the step a card takes, on standard output.
void SayStep(const VdirSync& sync, const char* what, std::string_view name);

// A card left as it is on both sides, named on standard error and counted.
void NoteConflict(VdirSync& sync, std::string_view name, const char* how);
