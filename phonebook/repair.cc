#include "phonebook/repair.h"

#include "phonebook/format.h"
#include "phonebook/writer.h"

namespace {

// The input's bytes up to `end` that are not yet in either output go to
// the rest; `done` moves on to `end`.
void LeaveOut(PhonebookFile& input, PhonebookFile& rest, int64_t& done, int64_t end) {
  if (end <= done) return;
  CopyBytes(input, rest, done, end - done);
  done = end;
}

}  // namespace

BookWalk RepairPhonebook(PhonebookFile& input, PhonebookFile& fixed, PhonebookFile& rest, RangeVisitor visit,
                         void* context) {
  DamageWalk walk;
  StartDamageWalk(walk, input);
  int64_t done = 0;  // the input's bytes before it are in one output or the other
  bool headed = false;
  for (WalkStep step; (step = NextStep(walk)) != WalkStep::kEnd;) {
    if (!headed) {
      headed = true;
      if (walk.found.headerEnd > 0) {
        CopyBytes(input, fixed, 0, walk.found.headerEnd);
        done = walk.found.headerEnd;
      } else {
        const uint8_t smallest[4] = {LengthWidths[RecordKind], 0, 0, 0};
        BlockWrite(fixed, smallest, sizeof smallest);
      }
    }
    if (step == WalkStep::kRange && visit) visit(walk.range, context);
    if (step != WalkStep::kRecord) continue;
    const int64_t start = walk.record.recordPos, end = walk.record.recordEnd;
    LeaveOut(input, rest, done, start);
    CopyBytes(input, fixed, start, end - start);
    done = end;
  }
  // A book with a header block and no record gives no step at all.
  if (!headed && walk.found.headerEnd > 0) {
    CopyBytes(input, fixed, 0, walk.found.headerEnd);
    done = walk.found.headerEnd;
  }
  LeaveOut(input, rest, done, walk.found.size);
  return walk.found;
}
