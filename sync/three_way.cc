#include "sync/three_way.h"

SyncStep PlanExport(const ContactSides& s) {
  if (!s.known) return s.inBook ? SyncStep::kWriteNew : s.cardPresent ? SyncStep::kLeaveForeign : SyncStep::kNothing;
  if (!s.inBook && !s.cardPresent) return SyncStep::kForget;
  if (!s.inBook) return s.cardChanged ? SyncStep::kConflict : SyncStep::kRemoveCard;
  if (!s.cardPresent) return s.bookChanged ? SyncStep::kConflict : SyncStep::kNotMadeAgain;
  if (s.bookChanged && s.cardChanged) return SyncStep::kConflict;
  if (s.bookChanged) return SyncStep::kRewrite;
  return s.cardChanged ? SyncStep::kEditedThere : SyncStep::kKeep;
}

SyncStep PlanImport(const ContactSides& s) {
  if (!s.known) return !s.inBook && s.cardPresent ? SyncStep::kNewRecord : SyncStep::kNothing;
  if (!s.inBook && !s.cardPresent) return SyncStep::kForget;
  if (!s.inBook) return s.cardChanged ? SyncStep::kConflict : SyncStep::kNothing;
  if (!s.cardPresent) return s.bookChanged ? SyncStep::kConflict : SyncStep::kRemoveRecord;
  if (s.bookChanged && s.cardChanged) return SyncStep::kConflict;
  if (s.cardChanged) return SyncStep::kUpdateRecord;
  return s.bookChanged ? SyncStep::kNothing : SyncStep::kKeep;
}

bool MayRemove(const RemovalGuard& g) {
  if (g.forced || g.removals == 0) return true;
  return g.selected > 0 && g.removals * 2 <= g.held;
}
