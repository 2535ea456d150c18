#include "export/labels_pdf_parts.h"

#include <algorithm>
#include <cstring>

namespace {

// How many of the note layout's lines lie within `room`, and where the
// last of them ends; whether some reach below it.
struct NoteLines {
  int count = 0;
  double bottom = 0;  // points from the layout's top
  bool below = false;
};

NoteLines LinesWithin(PangoLayout* layout, double room) {
  NoteLines fit;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoRectangle extents;
    pango_layout_iter_get_line_extents(iter, nullptr, &extents);
    double bottom = (extents.y + extents.height) / double(PANGO_SCALE);
    fit.below = bottom > room + kSlack;
    if (fit.below) break;
    ++fit.count;
    fit.bottom = bottom;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return fit;
}

// The width of "…" in the address's font, measured once for each size.
double EllipsisWidth(LabelPdf& pdf, double size) {
  if (pdf.ellipsisSize != size) {
    pango_layout_set_text(pdf.tail, kEllipsis, -1);
    double height;
    Measure(pdf.tail, pdf.ellipsisWidth, height);
    pdf.ellipsisSize = size;
  }
  return pdf.ellipsisWidth;
}

// The note's last line shown, when the note is cut after it: as much of it
// as leaves room for "…" after it, in a layout of its own.
void SetTail(LabelPdf& pdf, double boxWidth, double ellipsis) {
  PangoLayoutLine* last = pango_layout_get_line_readonly(pdf.note, pdf.noteShown - 1);
  PangoRectangle logical;
  pango_layout_line_get_extents(last, nullptr, &logical);
  const int begin = last->start_index;
  int end = begin + last->length, trailing = 0;
  if (logical.width / double(PANGO_SCALE) + ellipsis > boxWidth - kSlack) {
    pango_layout_line_x_to_index(last, static_cast<int>((boxWidth - ellipsis - kSlack) * PANGO_SCALE), &end, &trailing);
    // At the end of a word, unless the line is one word.
    int blank = end;
    while (blank > begin && pdf.noteText[static_cast<size_t>(blank)] != ' ') --blank;
    if (blank > begin) end = blank;
  }
  auto isBlank = [&](int at) { return std::strchr(" \t\r\n", pdf.noteText[static_cast<size_t>(at)]) != nullptr; };
  while (end > begin && isBlank(end - 1)) --end;
  pdf.tailText.assign(pdf.noteText, static_cast<size_t>(begin), static_cast<size_t>(end - begin));
  pdf.tailText += kEllipsis;
  pango_layout_set_text(pdf.tail, pdf.tailText.data(), static_cast<int>(pdf.tailText.size()));
}

}  // namespace

bool SetNote(LabelPdf& pdf, std::span<const std::string_view> lines, double boxWidth, double room, double size,
             double lineHeight, double& height) {
  height = 0;
  pdf.noteShown = 0;
  pdf.noteCut = false;
  if (room + kSlack < lineHeight) return true;
  pango_layout_set_font_description(pdf.note, pdf.font);
  pango_layout_set_font_description(pdf.tail, pdf.font);
  pango_layout_set_width(pdf.note, static_cast<int>(boxWidth * PANGO_SCALE));
  // As much text as lines of letters of a typical width take first; only
  // where it all fits and more was left out is the note laid out again, as
  // far as any text fits (one character past it: what is cut never fits).
  NoteLines fit;
  bool cut = false;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t budget = pass == 0 ? CharacterBudget(boxWidth, room, lineHeight, kTypicalGlyphEm * size)
                                    : CharacterBudget(boxWidth, room, size, kNarrowestGlyphEm * size) + 1;
    cut = SetText(pdf.noteText, lines, budget);
    pango_layout_set_text(pdf.note, pdf.noteText.data(), static_cast<int>(pdf.noteText.size()));
    fit = LinesWithin(pdf.note, room);
    if (fit.below || !cut) break;
  }
  if (fit.count == 0) return true;
  pdf.noteShown = fit.count;
  pdf.noteCut = fit.below || cut;
  if (pdf.noteCut) SetTail(pdf, boxWidth, EllipsisWidth(pdf, size));
  height = fit.bottom;
  return pdf.noteCut;
}

// The note's lines that SetNote kept, the last one its tail where it is cut,
// from `top` down.
void DrawNote(LabelPdf& pdf, double x, double top) {
  PangoLayoutIter* iter = pango_layout_get_iter(pdf.note);
  for (int i = 0; i < pdf.noteShown; ++i, pango_layout_iter_next_line(iter)) {
    const bool tail = pdf.noteCut && i + 1 == pdf.noteShown;
    cairo_move_to(pdf.cr, x, top + pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE));
    if (tail)
      pango_cairo_show_layout_line(pdf.cr, pango_layout_get_line_readonly(pdf.tail, 0));
    else
      pango_cairo_show_layout_line(pdf.cr, pango_layout_iter_get_line_readonly(iter));
  }
  pango_layout_iter_free(iter);
}
