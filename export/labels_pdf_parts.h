// The label renderer's state and the pieces its two files share: the
// address and the sheet in labels_pdf.cc, the note below the address in
// label_note.cc. Inside the renderer's module only.
#pragma once

#include <pango/pangocairo.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "export/labels_pdf.h"

inline constexpr const char* kFontFamily = "DejaVu Sans";
inline constexpr double kBaseFontSize = 10;  // points, before a label shrinks it
inline constexpr double kSmallestFontSize = 6;  // still read without a glass
inline constexpr double kShrinkStep = 0.95;
inline constexpr double kNarrowestGlyphEm = 0.25;  // the font's narrowest letters and marks are wider
inline constexpr double kTypicalGlyphEm = 0.5;     // most words' letters are wider
inline constexpr double kSlack = 0.01;             // points of rounding
inline constexpr const char* kEllipsis = "\u2026";  // where a note is cut

struct LabelPdf {
  LabelSheet sheet{};
  std::string path;
  FILE* file = nullptr;
  int writeErrno = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;  // the address
  PangoLayout* note = nullptr;    // the phone and note lines below it
  PangoFontDescription* font = nullptr;
  int slot = 0;          // the next label's place on the page
  std::string text;      // the address lines, reused from label to label
  std::string noteText;  // the phone and note lines
  PangoLayout* tail = nullptr;  // the last note line shown and "…", where the note is cut
  std::string tailText;
  int noteShown = 0;    // the note layout's lines on the label
  bool noteCut = false;  // the last of them drawn as the tail
  double ellipsisSize = 0, ellipsisWidth = 0;  // the width of "…" at the last size it was measured
};

// At most `budget` characters of the lines, joined by line ends, into
// `text`; true when some were left out.
bool SetText(std::string& text, std::span<const std::string_view> lines, size_t budget);
// The most characters a box can show in lines `pitch` apart, glyphs
// `glyphWidth` wide (points).
size_t CharacterBudget(double boxWidth, double boxHeight, double pitch, double glyphWidth);
// The layout's size in points.
void Measure(PangoLayout* layout, double& width, double& height);

// The phone and note lines in the address's font (at `size`, lines
// `lineHeight` apart), wrapped at the box's width, in the `room` the
// address leaves below it: whole lines from the top, and where they do
// not all fit, the last one that does ends in "…". Sets their `height`;
// true when some of them is not shown.
bool SetNote(LabelPdf& pdf, std::span<const std::string_view> lines, double boxWidth, double room, double size,
             double lineHeight, double& height);
// The note's lines that SetNote kept, from (`x`, `top`) down.
void DrawNote(LabelPdf& pdf, double x, double top);
