#include "sync/three_way.h"

#include <gtest/gtest.h>

namespace {

using S = SyncStep;

TEST(ThreeWayTest, EachSidesChangeGoesToTheOtherAndBothAreAConflict) {
  struct Case {
    const char* what;
    ContactSides sides;  // known, inBook, bookChanged, cardPresent, cardChanged
    SyncStep exported, imported;
  } cases[] = {
      {"a new record", {false, true, false, false, false}, S::kWriteNew, S::kNothing},
      {"a card of another program", {false, false, false, true, false}, S::kLeaveForeign, S::kNewRecord},
      {"as agreed", {true, true, false, true, false}, S::kKeep, S::kKeep},
      {"only the phonebook changed", {true, true, true, true, false}, S::kRewrite, S::kNothing},
      {"only the card changed", {true, true, false, true, true}, S::kEditedThere, S::kUpdateRecord},
      {"both changed", {true, true, true, true, true}, S::kConflict, S::kConflict},
      {"card deleted elsewhere", {true, true, false, false, false}, S::kNotMadeAgain, S::kRemoveRecord},
      {"card deleted, record changed", {true, true, true, false, false}, S::kConflict, S::kConflict},
      {"record removed", {true, false, false, true, false}, S::kRemoveCard, S::kNothing},
      {"record removed, card changed", {true, false, false, true, true}, S::kConflict, S::kConflict},
      {"gone on both sides", {true, false, false, false, false}, S::kForget, S::kForget},
      {"nothing anywhere", {false, false, false, false, false}, S::kNothing, S::kNothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanExport(c.sides), c.exported) << c.what;
    EXPECT_EQ(PlanImport(c.sides), c.imported) << c.what;
  }
}

TEST(ThreeWayTest, TheGuardHoldsBackMassRemovalsAndEmptySelectionsUnlessForced) {
  struct Case {
    const char* what;
    RemovalGuard guard;  // removals, held, selected, forced
    bool removes;
  } cases[] = {
      {"nothing to remove", {0, 12, 0, false}, true},
      {"a few of many", {2, 12, 10, false}, true},
      {"exactly half", {6, 12, 6, false}, true},
      {"more than half", {7, 12, 5, false}, false},
      {"more than half, forced", {7, 12, 5, true}, true},
      {"an empty selection", {1, 12, 0, false}, false},
      {"an empty selection, forced", {10, 12, 0, true}, true},
      {"every card of a folder", {12, 12, 3, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MayRemove(c.guard), c.removes) << c.what;
}

}  // namespace
