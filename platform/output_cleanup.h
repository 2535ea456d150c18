// What platform/atomic_output.cc and platform/folder_output.cc share: the
// registry of names to remove should the run end before its commit, and
// the owner and mode a replacement takes from the file it replaces.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/atomic_output.h"

enum CleanupKind : int { kCleanupFree = 0, kCleanupFile, kCleanupFolderWhole, kCleanupEmptyFolder };

// The slot that holds the name, or -1 where there is no registry or no room.
int RegisterCleanup(CleanupRegistry* cleanup, const std::string& path, CleanupKind kind);
// The name kept: the slot freed, and -1.
void UnregisterCleanup(CleanupRegistry* cleanup, int& slot);
// The name removed, as its kind says, and the slot freed.
void RemoveCleanupSlot(CleanupRegistry* cleanup, int& slot);

// A folder's files and then the folder, with system calls alone.
void RemoveFolderWhole(const char* path);

// A replacement is the file it replaces to its users: the same group and
// owner as far as this user may give them (each asked alone, so a refused
// owner keeps the group), then the same permissions (a change of owner may
// clear the set-id bits).
void KeepOwnerAndMode(int fd, const struct stat& replaced);
