// Sheets of sticky labels: the built-in table of common sheets, a custom
// sheet from its measurements, and where label k lies on the page. All
// lengths are PostScript points (1/72 in), the PDF's own unit.
#pragma once

#include <string>
#include <string_view>

struct LabelSheet {
  char name[64];
  double pageWidth, pageHeight;
  double labelWidth, labelHeight;
  int columns, rows;
  double left, top;  // page edge to the first label's edge
  double gapX, gapY;  // between two labels side by side, one above the other
};

struct LabelRect {
  double x, y, width, height;  // from the page's top-left corner, y downwards
};

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPointsPerInch = 72.0;

inline int LabelsPerPage(const LabelSheet& sheet) { return sheet.columns * sheet.rows; }

// Label k (0 to LabelsPerPage - 1) of a page, counted along the rows.
LabelRect LabelRectangle(const LabelSheet& sheet, int k);

// A built-in name or alias (letter case ignored), or a custom sheet
// "page=a4,label=63.5x38.1mm,grid=3x7[,margin=7.2x15.15mm][,gap=2.5x0mm]".
// A text that names no sheet throws the Failure kBadCommand (base/failure.h),
// its detail saying why in the user's words: "unknown sheet 'X'; the sheets
// are:" and the list, or "invalid sheet: why: 'X'".
LabelSheet ResolveSheet(std::string_view text);

// The text of --sheet list: one line per built-in sheet, then the custom form.
std::string SheetListText();
