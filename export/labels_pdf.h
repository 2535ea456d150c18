// Labels set on a sheet of sticky labels, written as a PDF: Pango lays out
// each label's UTF-8 lines, left-aligned inside an inner margin; a long
// line wraps at word boundaries, and only when the lines still do not fit
// is the font made smaller for that label, down to 6 pt; cairo writes the
// pages. A PDF is not begun without a font that can be drawn.
// Labels stream in one at a time and each page is written out when it is
// full, so memory stays the same whatever the number of labels.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "export/label_sheet.h"

struct LabelText {
  std::span<const std::string_view> lines;  // UTF-8, without line ends
  // The first lines (the address) are shown whole where the smallest font
  // lets them fit, at the size they have alone. The rest (phone and note)
  // follow in that font in the room left below them, wrapped at the
  // label's width, as many whole lines as it holds; where they go on, the
  // last one shown ends in "…".
  int addressCount = 0;
};

// What a label could not show for want of room.
struct LabelFit {
  bool addressCut = false;  // lines of the address, even at 6 pt
  bool noteCut = false;     // some of the phone and note lines
};

// Why a PDF could not be made is a Failure (base/failure.h): a start label
// off the sheet kRefused, no font that can be drawn kCannotOpenInput (the
// font named in `file`, what to do in `detail`), a file that cannot be
// created kCannotCreateOutput, one that cannot be written kWriteFailed
// (`error`, or the renderer's words in `detail`).

struct LabelPdf;
struct LabelPdfCloser {
  void operator()(LabelPdf* pdf) const;  // drops an unfinished PDF
};
using LabelPdfHandle = std::unique_ptr<LabelPdf, LabelPdfCloser>;

// Creates `path`; the first label goes to label `start` (1 to
// LabelsPerPage) of the first page. Throws Failure.
LabelPdfHandle OpenLabelPdf(const char* path, const LabelSheet& sheet, int start);
// The same on an open file, which the PDF then owns and closes; `name`
// stands for it in the messages.
LabelPdfHandle OpenLabelPdf(FILE* file, const char* name, const LabelSheet& sheet, int start);

// Sets one label in the next place, starting a new page when the last is
// full; a label with no lines is left empty. Throws Failure.
LabelFit AddLabel(LabelPdf& pdf, const LabelText& label);

// Writes the last page and closes the file. Throws Failure; after a
// failure the file is incomplete and the caller removes it.
void FinishLabelPdf(LabelPdfHandle pdf);

// The renderer as numbrix-export uses it: from a module of its own, loaded
// only for label sheets, so that the other formats do not map cairo, Pango
// and their libraries (megabytes of memory at start-up). No exception
// leaves the module: each step gives false (open: null) and fills `failure`.
struct LabelPdfApi {
  LabelPdf* (*open)(FILE* file, const char* name, const LabelSheet& sheet, int start, Failure& failure);
  bool (*add)(LabelPdf& pdf, const LabelText& label, LabelFit& fit, Failure& failure);
  bool (*finish)(LabelPdf* pdf, Failure& failure);  // the PDF is gone after it, as after drop
  void (*drop)(LabelPdf* pdf);                      // an unfinished PDF
};
constexpr const char* kLabelPdfModule = "numbrix-labels-pdf.so";
constexpr const char* kLabelPdfEntry = "NumbrixLabelPdfApi";
extern "C" const LabelPdfApi* NumbrixLabelPdfApi();
