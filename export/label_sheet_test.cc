// Label sheets: every built-in sheet lies on its page as its box says, the
// names and aliases find them, and custom sheets are read or refused.
#include "export/label_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/failure.h"

namespace {

constexpr double kMm = kPointsPerMm;

const char* const kBuiltIn[] = {"a4-3x7-63.5x38.1mm", "a4-3x8-63.5x33.9mm", "a4-2x4-99.1x67.7mm",
                                "a4-2x7-99.1x38.1mm", "a4-2x8-99.1x33.9mm", "letter-3x10-2.625x1in",
                                "letter-2x10-4x1in",  "letter-2x5-4x2in"};

// The labels sit in the middle of the page (the margins of a sheet's two
// sides agree within half a millimetre) and never touch each other.
TEST(LabelSheet, BuiltInSheetsAreCentredOnTheirPages) {
  for (const char* name : kBuiltIn) {
    LabelSheet s = ResolveSheet(name);
    EXPECT_STREQ(s.name, name);
    LabelRect first = LabelRectangle(s, 0), last = LabelRectangle(s, LabelsPerPage(s) - 1);
    EXPECT_NEAR(first.x, s.pageWidth - (last.x + last.width), 0.5 * kMm) << name;
    EXPECT_NEAR(first.y, s.pageHeight - (last.y + last.height), 0.5 * kMm) << name;
    LabelRect right = LabelRectangle(s, 1), below = LabelRectangle(s, s.columns);
    EXPECT_GE(right.x, first.x + first.width) << name;
    EXPECT_GE(below.y, first.y + first.height) << name;
  }
}

TEST(LabelSheet, PlacesCountAlongTheRows) {
  LabelSheet s = ResolveSheet("letter-3x10-2.625x1in");
  LabelRect r = LabelRectangle(s, 4);  // second row, second column
  EXPECT_DOUBLE_EQ(r.x, (0.1875 + 2.75) * 72);
  EXPECT_DOUBLE_EQ(r.y, (0.5 + 1) * 72);
  EXPECT_DOUBLE_EQ(r.width, 2.625 * 72);
  EXPECT_DOUBLE_EQ(r.height, 72);
  EXPECT_DOUBLE_EQ(s.pageWidth, 612);
  EXPECT_DOUBLE_EQ(s.pageHeight, 792);
}

TEST(LabelSheet, AliasesAndLetterCaseFindTheSheet) {
  EXPECT_STREQ(ResolveSheet("a4-3x7").name, "a4-3x7-63.5x38.1mm");
  EXPECT_STREQ(ResolveSheet("Letter-2x5").name, "letter-2x5-4x2in");
  EXPECT_STREQ(ResolveSheet("A4-2X7-99.1X38.1MM").name, "a4-2x7-99.1x38.1mm");
}

struct CustomCase {
  const char* text;
  double pageWidth, labelWidth, labelHeight, left, top, gapX, gapY;  // points
  int columns, rows;
};

TEST(LabelSheet, CustomSheetsAreRead) {
  const CustomCase cases[] = {
      {"page=a4,label=70x37mm,grid=3x8,margin=0x0mm", 210 * kMm, 70 * kMm, 37 * kMm, 0, 0, 0, 0, 3, 8},
      {"label=4inx2in,grid=2x5,page=letter,gap=0.1875x0in,margin=0.15625x0.5in", 612, 288, 144, 11.25, 36, 13.5, 0,
       2, 5},
      // Without margins the labels are centred; one gap length is both gaps.
      {"page=200x100mm,label=90x40mm,grid=2x2,gap=10mm", 200 * kMm, 90 * kMm, 40 * kMm, 5 * kMm, 5 * kMm, 10 * kMm,
       10 * kMm, 2, 2},
      {"page=600x800pt,label=100x50pt,grid=1x1,margin=10pt", 600, 100, 50, 10, 10, 0, 0, 1, 1},
  };
  for (const CustomCase& c : cases) {
    LabelSheet s = ResolveSheet(c.text);
    EXPECT_NEAR(s.pageWidth, c.pageWidth, 1e-9) << c.text;
    EXPECT_NEAR(s.labelWidth, c.labelWidth, 1e-9) << c.text;
    EXPECT_NEAR(s.labelHeight, c.labelHeight, 1e-9) << c.text;
    EXPECT_NEAR(s.left, c.left, 1e-9) << c.text;
    EXPECT_NEAR(s.top, c.top, 1e-9) << c.text;
    EXPECT_NEAR(s.gapX, c.gapX, 1e-9) << c.text;
    EXPECT_NEAR(s.gapY, c.gapY, 1e-9) << c.text;
    EXPECT_EQ(s.columns, c.columns) << c.text;
    EXPECT_EQ(s.rows, c.rows) << c.text;
  }
}

TEST(LabelSheet, BadSheetsAreRefusedWithTheReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"a4-4x4", "unknown sheet 'a4-4x4'; the sheets are:\na4-3x7"},
      {"", "unknown sheet ''; the sheets are:"},
      {"page=a4,label=70x37,grid=3x8", "label=70x37: give WIDTHxHEIGHT"},
      {"page=a4,label=70x37mm", "needs page=, label= and grid="},
      {"page=a4,label=70x37mm,grid=3x0", "grid=3x0"},
      {"page=a4,label=70x37mm,grid=3x8x", "grid=3x8x"},
      {"page=a4,label=80x37mm,grid=3x8", "do not fit on the page"},
      {"page=a4,label=70x37mm,grid=3x8,margin=1x1mm", "do not fit on the page"},
      {"page=a4,label=0x37mm,grid=3x8", "more than 0"},
      {"page=a4,label=-5x37mm,grid=3x8", "label=-5x37mm"},
      {"page=a4,size=70x37mm,grid=3x8", "unknown item 'size=70x37mm'"},
      {"page=1e308x1e308mm,label=70x37mm,grid=3x8", "page=1e308x1e308mm: each length must be"},
      {"page=infxinfmm,label=70x37mm,grid=3x8", "page=infxinfmm: each length must be"},
      {"page=2001x100mm,label=70x37mm,grid=3x1", "at most 2 m"},
      {"page=0x0mm,label=70x37mm,grid=3x8", "page=0x0mm: each length must be more than 0"},
      {"page=a4,label=1e308x1e308in,grid=1x1", "label=1e308x1e308in: each length must be"},
  };
  for (const auto& c : cases) {
    try {
      ResolveSheet(c.text);
      ADD_FAILURE() << c.text << " was read";
    } catch (const Failure& e) {
      EXPECT_EQ(e.reason, Reason::kBadCommand) << c.text;
      EXPECT_NE(e.detail.find(c.reason), std::string::npos) << c.text << ": " << e.detail;
      // A custom sheet's reason is said with the whole text it was given.
      const std::string custom = "invalid sheet: ", quoted = ": '" + std::string(c.text) + "'";
      if (std::string_view(c.text).find('=') != std::string_view::npos) {
        EXPECT_TRUE(e.detail.starts_with(custom) && e.detail.ends_with(quoted)) << e.detail;
      }
    }
  }
}

TEST(LabelSheet, ListNamesEverySheetAndTheCustomForm) {
  std::string list = SheetListText();
  for (const char* name : kBuiltIn) EXPECT_NE(list.find(name), std::string::npos) << name;
  EXPECT_NE(list.find("letter-3x10 "), std::string::npos);
  EXPECT_NE(list.find("page=a4|a5|letter|legal|WxH,label=WxH,grid=COLUMNSxROWS"), std::string::npos);
}

}  // namespace
