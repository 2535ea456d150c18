#include "export/label_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "base/text_case.h"

namespace {

// A sheet as printed on its box, in the box's own unit.
struct SheetEntry {
  const char* name;
  const char* alias;
  const char* page;
  double unit;  // points per unit of the figures below
  double labelWidth, labelHeight;
  int columns, rows;
  double left, top, gapX, gapY;
};

constexpr double kMm = kPointsPerMm;
constexpr double kIn = kPointsPerInch;

const SheetEntry kSheets[] = {
    {"a4-3x7-63.5x38.1mm", "a4-3x7", "a4", kMm, 63.5, 38.1, 3, 7, 7.2, 15.15, 2.5, 0},
    {"a4-3x8-63.5x33.9mm", "a4-3x8", "a4", kMm, 63.5, 33.9, 3, 8, 7.2, 12.9, 2.5, 0},
    {"a4-2x4-99.1x67.7mm", "a4-2x4", "a4", kMm, 99.1, 67.7, 2, 4, 4.65, 13.1, 2.5, 0},
    {"a4-2x7-99.1x38.1mm", "a4-2x7", "a4", kMm, 99.1, 38.1, 2, 7, 4.65, 15.15, 2.5, 0},
    {"a4-2x8-99.1x33.9mm", "a4-2x8", "a4", kMm, 99.1, 33.9, 2, 8, 4.65, 12.9, 2.5, 0},
    {"letter-3x10-2.625x1in", "letter-3x10", "letter", kIn, 2.625, 1, 3, 10, 0.1875, 0.5, 0.125, 0},
    {"letter-2x10-4x1in", "letter-2x10", "letter", kIn, 4, 1, 2, 10, 0.15625, 0.5, 0.1875, 0},
    {"letter-2x5-4x2in", "letter-2x5", "letter", kIn, 4, 2, 2, 5, 0.15625, 0.5, 0.1875, 0},
};

struct PageSize {
  const char* name;
  double width, height;  // points
};

const PageSize kPages[] = {
    {"a4", 210 * kMm, 297 * kMm},
    {"a5", 148 * kMm, 210 * kMm},
    {"letter", 8.5 * kIn, 11 * kIn},
    {"legal", 8.5 * kIn, 14 * kIn},
};


const PageSize* FindPage(std::string_view name) {
  for (const PageSize& page : kPages)
    if (SameButAsciiCase(name, page.name)) return &page;
  return nullptr;
}

LabelSheet FromEntry(const SheetEntry& e) {
  const PageSize& page = *FindPage(e.page);
  LabelSheet sheet{};
  std::snprintf(sheet.name, sizeof sheet.name, "%s", e.name);
  sheet.pageWidth = page.width;
  sheet.pageHeight = page.height;
  sheet.labelWidth = e.labelWidth * e.unit;
  sheet.labelHeight = e.labelHeight * e.unit;
  sheet.columns = e.columns;
  sheet.rows = e.rows;
  sheet.left = e.left * e.unit;
  sheet.top = e.top * e.unit;
  sheet.gapX = e.gapX * e.unit;
  sheet.gapY = e.gapY * e.unit;
  return sheet;
}

// ResolveSheet words it whole, with the text it was given.
[[noreturn]] void BadCustom(std::string why) { FailSaying(Reason::kBadCommand, std::move(why)); }

// A number and its optional unit; `unit` stays 0 when the text gives none.
bool ReadLength(std::string_view& text, double& value, double& unit) {
  const char* end = text.data() + text.size();
  auto [next, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || !(value >= 0)) return false;
  text.remove_prefix(static_cast<size_t>(next - text.data()));
  unit = 0;
  static const struct {
    const char* name;
    double points;
  } kUnits[] = {{"mm", kMm}, {"in", kIn}, {"pt", 1}};
  for (const auto& u : kUnits)
    if (text.substr(0, 2) == u.name) {
      unit = u.points;
      text.remove_prefix(2);
      break;
    }
  return true;
}

// "WxH" with a unit after either number or both ("4x2in", "4inx2in"); a
// lone length stands for both when `single` allows it.
void ReadPair(std::string_view key, std::string_view text, bool single, double& x, double& y) {
  std::string_view rest = text;
  double unitX = 0, unitY = 0;
  bool ok = ReadLength(rest, x, unitX);
  if (ok && single && rest.empty()) {
    y = x;
    unitY = unitX;
  } else {
    ok = ok && !rest.empty() && rest[0] == 'x';
    if (ok) rest.remove_prefix(1);
    ok = ok && ReadLength(rest, y, unitY) && rest.empty();
  }
  if (!ok || (unitX == 0 && unitY == 0))
    BadCustom(std::string(key) + "=" + std::string(text) + ": give WIDTHxHEIGHT with a unit, mm, in or pt");
  x *= unitX != 0 ? unitX : unitY;
  y *= unitY != 0 ? unitY : unitX;
}

// A page or label no printer takes: not a number, none at all, or past 2 m
// (where the PDF's figures would run to infinity).
void CheckSize(std::string_view key, std::string_view text, double x, double y) {
  const double kMost = 2000 * kMm;
  for (double v : {x, y})
    if (!std::isfinite(v) || v <= 0 || v > kMost)
      BadCustom(std::string(key) + "=" + std::string(text) + ": each length must be more than 0 and at most 2 m");
}

void ReadGrid(std::string_view text, int& columns, int& rows) {
  const char* end = text.data() + text.size();
  auto [x, ec1] = std::from_chars(text.data(), end, columns);
  bool ok = ec1 == std::errc() && x != end && *x == 'x';
  if (ok) {
    auto [last, ec2] = std::from_chars(x + 1, end, rows);
    ok = ec2 == std::errc() && last == end;
  }
  if (!ok || columns < 1 || rows < 1 || columns > 50 || rows > 50)
    BadCustom("grid=" + std::string(text) + ": give COLUMNSxROWS, each 1 to 50");
}

void CheckFits(const LabelSheet& s) {
  const double slack = 0.01;  // rounding of the figures as printed
  double right = s.left + s.columns * s.labelWidth + (s.columns - 1) * s.gapX;
  double bottom = s.top + s.rows * s.labelHeight + (s.rows - 1) * s.gapY;
  if (s.labelWidth <= 0 || s.labelHeight <= 0) BadCustom("the label size must be more than 0");
  if (right > s.pageWidth + slack || bottom > s.pageHeight + slack)
    BadCustom("the labels, margins and gaps do not fit on the page");
}

LabelSheet ParseCustom(std::string_view text) {
  LabelSheet s{};
  std::snprintf(s.name, sizeof s.name, "custom");
  bool havePage = false, haveLabel = false, haveGrid = false, haveMargin = false;
  while (!text.empty()) {
    size_t comma = std::min(text.find(','), text.size());
    std::string_view item = text.substr(0, comma);
    text.remove_prefix(std::min(comma + 1, text.size()));
    size_t eq = item.find('=');
    std::string_view key = item.substr(0, eq), value = eq == item.npos ? "" : item.substr(eq + 1);
    if (SameButAsciiCase(key, "page")) {
      if (const PageSize* page = FindPage(value)) {
        s.pageWidth = page->width;
        s.pageHeight = page->height;
      } else {
        ReadPair(key, value, false, s.pageWidth, s.pageHeight);
        CheckSize(key, value, s.pageWidth, s.pageHeight);
      }
      havePage = true;
    } else if (SameButAsciiCase(key, "label")) {
      ReadPair(key, value, false, s.labelWidth, s.labelHeight);
      CheckSize(key, value, s.labelWidth, s.labelHeight);
      haveLabel = true;
    } else if (SameButAsciiCase(key, "grid")) {
      ReadGrid(value, s.columns, s.rows);
      haveGrid = true;
    } else if (SameButAsciiCase(key, "margin")) {
      ReadPair(key, value, true, s.left, s.top);
      haveMargin = true;
    } else if (SameButAsciiCase(key, "gap")) {
      ReadPair(key, value, true, s.gapX, s.gapY);
    } else {
      BadCustom("unknown item '" + std::string(item) + "' (page, label, grid, margin, gap)");
    }
  }
  if (!havePage || !haveLabel || !haveGrid) BadCustom("a custom sheet needs page=, label= and grid=");
  if (!haveMargin) {  // the labels centred on the page
    s.left = (s.pageWidth - s.columns * s.labelWidth - (s.columns - 1) * s.gapX) / 2;
    s.top = (s.pageHeight - s.rows * s.labelHeight - (s.rows - 1) * s.gapY) / 2;
    if (s.left < 0 || s.top < 0) BadCustom("the labels and gaps do not fit on the page");
  }
  CheckFits(s);
  return s;
}

}  // namespace

LabelRect LabelRectangle(const LabelSheet& sheet, int k) {
  int column = k % sheet.columns, row = k / sheet.columns;
  return {sheet.left + column * (sheet.labelWidth + sheet.gapX), sheet.top + row * (sheet.labelHeight + sheet.gapY),
          sheet.labelWidth, sheet.labelHeight};
}

LabelSheet ResolveSheet(std::string_view text) {
  for (const SheetEntry& e : kSheets)
    if (SameButAsciiCase(text, e.name) || SameButAsciiCase(text, e.alias)) return FromEntry(e);
  if (text.find('=') != text.npos) {
    try {
      return ParseCustom(text);
    } catch (Failure& bad) {
      bad.detail = "invalid sheet: " + bad.detail + ": '" + std::string(text) + "'";
      throw;
    }
  }
  std::string known = "unknown sheet '" + std::string(text) + "'; the sheets are:\n" + SheetListText();
  known.pop_back();  // the list's last line end
  FailSaying(Reason::kBadCommand, std::move(known));
}

std::string SheetListText() {
  std::string out;
  char line[160];
  for (const SheetEntry& e : kSheets) {
    const char* unit = e.unit == kMm ? "mm" : "in";
    std::snprintf(line, sizeof line, "%-24s %-12s %-7s %2d x %-2d labels of %g x %g %s\n", e.name, e.alias, e.page,
                  e.columns, e.rows, e.labelWidth, e.labelHeight, unit);
    out += line;
  }
  out +=
      "custom: page=a4|a5|letter|legal|WxH,label=WxH,grid=COLUMNSxROWS[,margin=LEFTxTOP][,gap=XxY]\n"
      "        lengths in mm, in or pt, e.g. page=a4,label=70x37mm,grid=3x8,margin=0x0mm\n"
      "        (without margin= the labels are centred on the page)\n";
  return out;
}
