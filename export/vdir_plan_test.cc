#include "export/vdir_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

ByteSpan B(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

const std::string kMary = "numbrix-PHONE.ADR-84bed4a1cedb5c27.vcf";
const std::string kMary2 = "numbrix-PHONE.ADR-84bed4a1cedb5c27-2.vcf";
const std::string kTom = "numbrix-PHONE.ADR-ca2c97b44716a4af.vcf";
const std::string kLi = "numbrix-PHONE.ADR-0e1103675d604c19.vcf";
const std::string kWork = "numbrix-WORK.ADR-84bed4a1cedb5c27.vcf";

// The folder's files, the run's cards (name, bytes) and the books it
// syncs, through the plan as the driver goes through it: what happens to
// every file name, and the summary.
std::map<std::string, CardAction> Apply(const std::map<std::string, std::string>& folder,
                                        const std::vector<std::pair<std::string, std::string>>& cards,
                                        const std::vector<std::string>& books, std::string& summary) {
  VdirPlan plan;
  for (const std::string& book : books) SyncBook(plan, MakeBookName(book));
  for (const auto& file : folder) NoteFile(plan, file.first);
  FinishListing(plan);
  std::map<std::string, CardAction> actions;
  for (const auto& [name, bytes] : cards) {
    auto file = folder.find(name);
    OldCard old{};
    if (file != folder.end()) old = {file->second.size(), file->second.size() == bytes.size() ? B(file->second) : ByteSpan{}};
    bool has = HasCard(plan, name) && file != folder.end();
    actions[name] = PlanCard(plan, name, B(bytes), has ? &old : nullptr);
  }
  PlanRemovals(plan, [](std::string_view name, void* a) {
    (*static_cast<std::map<std::string, CardAction>*>(a))[std::string(name)] = CardAction::kRemove;
  }, &actions);
  summary = SyncSummary(plan);
  return actions;
}

TEST(VdirPlanTest, AddsReplacesKeepsAndRemovesOnlyTheSyncedBooksCards) {
  using A = CardAction;
  struct Case {
    const char* what;
    std::map<std::string, std::string> folder;
    std::vector<std::pair<std::string, std::string>> cards;
    std::vector<std::string> books;
    std::map<std::string, CardAction> actions;
    const char* summary;
  } cases[] = {
      {"a first export", {}, {{kMary, "m"}, {kTom, "t"}}, {"PHONE.ADR"},
       {{kMary, A::kAdd}, {kTom, A::kAdd}}, "2 added, 0 changed, 0 removed, 0 unchanged"},
      {"nothing changed", {{kMary, "m"}, {kTom, "t"}}, {{kMary, "m"}, {kTom, "t"}}, {"PHONE.ADR"},
       {{kMary, A::kKeep}, {kTom, A::kKeep}}, "0 added, 0 changed, 0 removed, 2 unchanged"},
      {"an edit, a record gone, one new", {{kMary, "m"}, {kTom, "t"}}, {{kMary, "m2"}, {kLi, "l"}}, {"PHONE.ADR"},
       {{kMary, A::kReplace}, {kLi, A::kAdd}, {kTom, A::kRemove}}, "1 added, 1 changed, 1 removed, 0 unchanged"},
      {"a card one byte longer", {{kMary, "m"}}, {{kMary, "m "}}, {"PHONE.ADR"}, {{kMary, A::kReplace}},
       "0 added, 1 changed, 0 removed, 0 unchanged"},
      {"the second of equal headings gone", {{kMary, "m"}, {kMary2, "m"}}, {{kMary, "m"}}, {"PHONE.ADR"},
       {{kMary, A::kKeep}, {kMary2, A::kRemove}}, "0 added, 0 changed, 1 removed, 1 unchanged"},
      {"the phonebook emptied", {{kMary, "m"}, {kTom, "t"}}, {}, {"PHONE.ADR"},
       {{kMary, A::kRemove}, {kTom, A::kRemove}}, "0 added, 0 changed, 2 removed, 0 unchanged"},
      {"another book's cards and other files left alone",
       {{kWork, "w"},
        {kTom, "t"},
        {"work.vcf", "x"},
        {"numbrix-PHONE.ADR-notes.vcf", "x"},
        {"numbrix-PHONE.ADR-84BED4A1CEDB5C27.vcf", "x"},
        {"numbrix-PHONE.ADR-84bed4a1cedb5c27-1.vcf", "x"},
        {"numbrix-PHONE.ADR-84bed4a1cedb5c27-02.vcf", "x"},
        {"numbrix-PHONE.ADR-84bed4a1cedb5c27.vcf~", "x"},
        {".numbrix-export-PHONE.ADR", "x"}},
       {{kMary, "m"}}, {"PHONE.ADR"}, {{kMary, A::kAdd}, {kTom, A::kRemove}},
       "1 added, 0 changed, 1 removed, 0 unchanged"},
      {"cards numbered by their offsets, as earlier releases named them, give way to the new ones",
       {{"numbrix-PHONE.ADR-36.vcf", "m"}, {"numbrix-PHONE.ADR-385.vcf", "t"}, {"numbrix-WORK.ADR-36.vcf", "w"}},
       {{kMary, "m"}}, {"PHONE.ADR"},
       {{kMary, A::kAdd}, {"numbrix-PHONE.ADR-36.vcf", A::kRemove}, {"numbrix-PHONE.ADR-385.vcf", A::kRemove}},
       "1 added, 0 changed, 2 removed, 0 unchanged"},
      {"two books in one run", {{kWork, "w"}, {kTom, "t"}}, {{kMary, "m"}}, {"PHONE.ADR", "WORK.ADR"},
       {{kMary, A::kAdd}, {kTom, A::kRemove}, {kWork, A::kRemove}}, "1 added, 0 changed, 2 removed, 0 unchanged"},
  };
  for (const Case& c : cases) {
    std::string summary;
    EXPECT_EQ(Apply(c.folder, c.cards, c.books, summary), c.actions) << c.what;
    EXPECT_EQ(summary, c.summary) << c.what;
  }
}

TEST(VdirPlanTest, ReadsBackEveryUidItsRuleMakes) {
  struct Case {
    std::string name;
    bool ours;
    const char* book = "";
    uint64_t key = 0;
    uint32_t ordinal = 0;
  } cases[] = {
      {kMary, true, "PHONE.ADR", 0x84bed4a1cedb5c27, 1},
      {kMary2, true, "PHONE.ADR", 0x84bed4a1cedb5c27, 2},
      {"numbrix-A_B-0000000000000000-4000000000.vcf", true, "A_B", 0, 4000000000u},
      {"numbrix-PHONE.ADR-385.vcf", true, "PHONE.ADR", 385, 0},
      {"numbrix-PHONE.ADR-0385.vcf", false},
      {"numbrix-phone.adr-84bed4a1cedb5c27.vcf", false},
      {"numbrix--84bed4a1cedb5c27.vcf", false},
      {"numbrix-PHONE.ADR-84bed4a1cedb5c2.vcf", false},
      {"numbrix-PHONE.ADR-84bed4a1cedb5c27-.vcf", false},
      {"numbrix-PHONE.ADR-84bed4a1cedb5c27-2x.vcf", false},
      {"numbrix-PHONE.ADR-84bed4a1cedb5c27.VCF", false},
      {"other-PHONE.ADR-84bed4a1cedb5c27.vcf", false},
  };
  for (const Case& c : cases) {
    BookName book{};
    uint64_t key = 0;
    uint32_t ordinal = 0;
    ASSERT_EQ(ParseCardName(c.name, book, key, ordinal), c.ours) << c.name;
    if (!c.ours) continue;
    EXPECT_EQ(book.view(), c.book);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(ordinal, c.ordinal);
    if (ordinal) {
      EXPECT_EQ(std::string(MakeUid(book.view(), key, ordinal).view()) + ".vcf", c.name);
    }
  }
}

}  // namespace
