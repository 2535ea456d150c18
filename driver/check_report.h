// numbrix-check's words on one phonebook, as its walk goes: a line for each
// damaged or cut range (given when the next range or the end shows how many
// whole records follow it), then the summary line; or with --json one JSON
// object, one line, for the whole phonebook. Memory is fixed: the summary
// names the first few ranges and counts the others.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/byte_out.h"
#include "phonebook/damage_walk.h"

constexpr int kRangesNamed = 3;

struct CheckReport {
  ByteOut* out = nullptr;
  std::string_view name;  // the phonebook as given
  bool json = false;
  const char* dash = "-";  // between a range's first and last byte
  // The range whose line waits for the count of records after it.
  DamagedRange pending;
  bool waiting = false;
  DamagedRange named[kRangesNamed];  // the first damaged ranges
  uint32_t damaged = 0;              // damaged ranges, the cut one not counted
  uint32_t given = 0;                // range lines given
  bool open = false;                 // begun and not ended
};

// "–" where the locale's character set is UTF-8, "-" otherwise.
const char* RangeDash();

void BeginCheckReport(CheckReport& report);
void ReportRange(CheckReport& report, const DamagedRange& range);
// The summary; a repair adds what it wrote to `fixed` and how many bytes
// it left out (`fixed` null: no repair).
void EndCheckReport(CheckReport& report, const BookWalk& found, const char* fixed, int64_t leftOut);
// A report that a failed read ended: its JSON object closed, so that every
// line stays one whole object ("status":"unread"); the failure is said on
// standard error.
void AbandonCheckReport(CheckReport& report);
