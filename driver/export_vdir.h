// numbrix-export --vdir: the folder synced with the phonebooks' cards, one
// .vcf file per contact named by its UID. Only the cards that changed are
// written (through the vdir output of driver/export_output.h, so a failed
// run changes nothing), the cards of the run's books that went away are
// removed, and every other file is left alone.
//
// Beside the cards, a hidden file per book (".numbrix-export-BOOK") holds
// the path of the phonebook its cards came from, so that a second phonebook
// of the same name is refused instead of taking the first one's place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "export/byte_out.h"
#include "export/contact.h"
#include "export/uid.h"
#include "export/vdir_plan.h"
#include "platform/atomic_output.h"
#include "platform/output_set.h"

constexpr size_t kCardBufferSize = 64 * 1024;

struct VdirSync {
  const char* dir = nullptr;
  FolderOutput* folder = nullptr;  // where the new and changed cards are made, in the run's set
  int dirFd = -1;       // the folder, to read its cards
  VdirPlan plan;
  std::vector<uint8_t> card, old;  // the card being written, the file it may replace
  std::vector<bool> markerCurrent;  // by book: its marker already names its phonebook
  std::unique_ptr<uint8_t[]> cardBuffer = std::make_unique_for_overwrite<uint8_t[]>(kCardBufferSize);
};

// Opens the folder (made when missing) and lists its cards of `books`, the
// books of `paths`. A folder that holds another phonebook's cards of one of
// the books is refused (exit 2); a failure ends the run with a Failure of
// driver/export_output.h.
void BeginVdirSync(VdirSync& sync, OutputSet& outputs, const char* dir, const std::vector<BookName>& books,
                   const std::vector<const char*>& paths);

// The contact's card: written out when it is new or changed.
void SyncCard(VdirSync& sync, const Contact& contact, void (*write)(ByteOut& out, const Contact& contact,
                                                                     void* context),
              void* context);

// Writes what the folder keeps of each book beside the cards, for the
// commit to put in place with them.
void FinishVdirCards(VdirSync& sync, const std::vector<BookName>& books, const std::vector<const char*>& paths);

// After the commit: removes the cards that went away and returns the line
// that says what changed.
std::string RemoveGoneCards(VdirSync& sync);
