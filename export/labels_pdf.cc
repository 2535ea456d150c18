#include "export/labels_pdf.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "export/labels_pdf_parts.h"

// At most `budget` characters of the lines, joined by line ends, into
// `text`; true when some were left out. A label never shows more, so a
// note of tens of kilobytes costs no more to lay out than one that fits.
bool SetText(std::string& text, std::span<const std::string_view> lines, size_t budget) {
  text.clear();
  std::string valid;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && budget-- == 0) return true;
    if (i > 0) text += '\n';
    std::string_view line = lines[i];
    // Pango drops text that is not UTF-8; a stray byte shows as U+FFFD.
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
      gchar* made = g_utf8_make_valid(line.data(), static_cast<gssize>(line.size()));
      valid = made;
      g_free(made);
      line = valid;
    }
    size_t at = 0;
    for (; at < line.size() && budget > 0; --budget)  // a character: a lead byte and what follows it
      for (++at; at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;) ++at;
    text += line.substr(0, at);
    if (at < line.size()) return true;
  }
  return false;
}

// The most characters a box can show in lines `pitch` apart, glyphs
// `glyphWidth` wide: at a line per font size and a quarter em across (a
// blank too: wrapped, blanks take lines of their own), for every text.
// Each line adds one blank past its end where it wraps and its line end.
size_t CharacterBudget(double boxWidth, double boxHeight, double pitch, double glyphWidth) {
  double lines = std::floor(std::max(0.0, boxHeight) / pitch) + 1;
  double perLine = std::floor(std::max(0.0, boxWidth) / glyphWidth) + 1;
  return static_cast<size_t>(lines * (perLine + 2));
}

// The layout's size in points.
void Measure(PangoLayout* layout, double& width, double& height) {
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  width = std::max(logical.x + logical.width, ink.x + ink.width) / double(PANGO_SCALE);
  height = logical.height / double(PANGO_SCALE);
}

namespace {

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  LabelPdf& pdf = *static_cast<LabelPdf*>(closure);
  if (pdf.writeErrno != 0) return CAIRO_STATUS_WRITE_ERROR;
  if (std::fwrite(data, 1, length, pdf.file) != length) {
    pdf.writeErrno = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// The export words a PDF's failures by the name as typed.
FileName OutputName(const std::string& path) {
  FileName name;
  name.typed = path;
  return name;
}

[[noreturn]] void FailStart(const LabelSheet& sheet) {
  FailSaying(Reason::kRefused, "the start label must be 1 to " + std::to_string(LabelsPerPage(sheet)));
}

void CheckStatus(const LabelPdf& pdf) {
  cairo_status_t status = cairo_status(pdf.cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pdf.surface);
  if (pdf.writeErrno != 0) FailOn(Reason::kWriteFailed, OutputName(pdf.path), pdf.writeErrno);
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();  // the program's own words for it
  if (status != CAIRO_STATUS_SUCCESS) {
    Failure failure;
    failure.reason = Reason::kWriteFailed;
    failure.file = OutputName(pdf.path);
    failure.detail = cairo_status_to_string(status);
    Fail(std::move(failure));
  }
}

// Glyph metrics unhinted, so that a layout's size scales with its font and
// what was measured is what the PDF shows.
void SetUpLayout(LabelPdf& pdf) {
  pdf.layout = pango_cairo_create_layout(pdf.cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  PangoContext* context = pango_layout_get_context(pdf.layout);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // Rounded to whole points, glyphs at a small size drift apart inside a
  // word and together between words.
  pango_context_set_round_glyph_positions(context, false);
  pango_layout_context_changed(pdf.layout);
  pango_layout_set_auto_dir(pdf.layout, false);  // left-aligned, whatever the script
  pdf.note = pango_layout_new(context);
  pango_layout_set_auto_dir(pdf.note, false);
  pango_layout_set_wrap(pdf.note, PANGO_WRAP_WORD_CHAR);
  pdf.tail = pango_layout_new(context);
  pango_layout_set_auto_dir(pdf.tail, false);
  pdf.font = pango_font_description_from_string(kFontFamily);
}

// Without a font that cairo can draw, Pango lays out empty boxes and the
// PDF shows nothing: every glyph of a sample text must come from a font.
void CheckFont(LabelPdf& pdf) {
  pango_font_description_set_absolute_size(pdf.font, kBaseFontSize * PANGO_SCALE);
  pango_layout_set_font_description(pdf.layout, pdf.font);
  pango_layout_set_text(pdf.layout, "Ag09", -1);
  bool drawn = false, missing = false;
  PangoLayoutIter* iter = pango_layout_get_iter(pdf.layout);
  do {
    const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    if (!run) continue;
    PangoFont* font = run->item->analysis.font;
    cairo_scaled_font_t* scaled = font ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
    const cairo_status_t status = scaled ? cairo_scaled_font_status(scaled) : CAIRO_STATUS_NULL_POINTER;
    if (status == CAIRO_STATUS_NO_MEMORY) {
      pango_layout_iter_free(iter);
      throw std::bad_alloc();  // not a font missing
    }
    missing = missing || status != CAIRO_STATUS_SUCCESS;
    for (int g = 0; g < run->glyphs->num_glyphs; ++g, drawn = true)
      missing = missing || (run->glyphs->glyphs[g].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  pango_layout_set_text(pdf.layout, "", 0);
  if (drawn && !missing) return;
  Failure failure;
  failure.reason = Reason::kCannotOpenInput;
  failure.file.typed = std::string(kFontFamily) + " (the labels' font)";
  failure.detail =
      "cannot be loaded: fontconfig gives no font that draws it; install it (Debian: fonts-dejavu-core), "
      "or see that FONTCONFIG_FILE names a configuration that has it and that enough files may be open (ulimit -n)";
  Fail(std::move(failure));
}

void SetFontSize(LabelPdf& pdf, double size) {
  pango_font_description_set_absolute_size(pdf.font, size * PANGO_SCALE);
  pango_layout_set_font_description(pdf.layout, pdf.font);
}

// True when a wrapped line begins inside a word: the word was too long
// for the box at this size.
bool BreaksAWord(PangoLayout* layout) {
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
  const char* text = pango_layout_get_text(layout);
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    const PangoLayoutLine* line = static_cast<const PangoLayoutLine*>(l->data);
    if (line->is_paragraph_start || line->length == 0) continue;
    glong at = g_utf8_pointer_to_offset(text, text + line->start_index);
    if (at < count && !attrs[at].is_line_break) return true;
  }
  return false;
}

// Drops every address line from the first that would reach below the
// box; true when something was dropped.
bool CutBelow(LabelPdf& pdf, double boxHeight) {
  PangoLayoutIter* iter = pango_layout_get_iter(pdf.layout);
  int cut = -1;
  do {
    PangoRectangle line;
    pango_layout_iter_get_line_extents(iter, nullptr, &line);
    if ((line.y + line.height) / double(PANGO_SCALE) > boxHeight + kSlack) {
      cut = pango_layout_iter_get_line_readonly(iter)->start_index;
      break;
    }
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (cut < 0) return false;
  while (cut > 0 && pdf.text[static_cast<size_t>(cut) - 1] == '\n') --cut;
  pango_layout_set_text(pdf.layout, pdf.text.data(), cut);
  return true;
}

// The largest size from the base size down to the smallest at which the
// address lines, wrapped at word boundaries, fit the box: a long line
// wraps before the text is made smaller. At the smallest size a word
// wider than the box breaks, and lines below the box are dropped (true).
bool FitAddress(LabelPdf& pdf, double boxWidth, double boxHeight) {
  pango_layout_set_text(pdf.layout, pdf.text.data(), static_cast<int>(pdf.text.size()));
  pango_layout_set_width(pdf.layout, static_cast<int>(boxWidth * PANGO_SCALE));
  pango_layout_set_wrap(pdf.layout, PANGO_WRAP_WORD_CHAR);
  for (double size = kBaseFontSize;; size = std::max(kSmallestFontSize, size * kShrinkStep)) {
    SetFontSize(pdf, size);
    double width, height;
    Measure(pdf.layout, width, height);
    if (width <= boxWidth + kSlack && height <= boxHeight + kSlack && !BreaksAWord(pdf.layout)) return false;
    if (size == kSmallestFontSize) return CutBelow(pdf, boxHeight);
  }
}

LabelFit DrawLabel(LabelPdf& pdf, const LabelText& label, const LabelRect& rect) {
  const double padX = std::min(3 * kPointsPerMm, rect.width * 0.08);
  const double padY = std::min(2 * kPointsPerMm, rect.height * 0.08);
  const double boxWidth = rect.width - 2 * padX, boxHeight = rect.height - 2 * padY;
  const size_t address = static_cast<size_t>(std::clamp(label.addressCount, 0, static_cast<int>(label.lines.size())));
  LabelFit fit;
  // The address at the size it has without a note, as large as fits.
  fit.addressCut = SetText(pdf.text, label.lines.first(address),
                           CharacterBudget(boxWidth, boxHeight, kSmallestFontSize, kNarrowestGlyphEm * kSmallestFontSize));
  fit.addressCut = FitAddress(pdf, boxWidth, boxHeight) || fit.addressCut;
  double width, height, noteHeight = 0;
  Measure(pdf.layout, width, height);
  pdf.noteShown = 0;
  if (address < label.lines.size()) {
    const double size = pango_font_description_get_size(pdf.font) / double(PANGO_SCALE);
    const double lineHeight = address > 0 ? height / std::max(1, pango_layout_get_line_count(pdf.layout)) : 0;
    fit.noteCut = fit.addressCut ||
                  SetNote(pdf, label.lines.subspan(address), boxWidth, boxHeight - height, size, lineHeight, noteHeight);
  }
  cairo_save(pdf.cr);
  cairo_rectangle(pdf.cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(pdf.cr);
  // The text block sits in the middle of the label's height.
  const double top = rect.y + padY + std::max(0.0, (boxHeight - height - noteHeight) / 2);
  cairo_move_to(pdf.cr, rect.x + padX, top);
  pango_cairo_show_layout(pdf.cr, pdf.layout);
  DrawNote(pdf, rect.x + padX, top + height);
  cairo_restore(pdf.cr);
  return fit;
}

}  // namespace

void LabelPdfCloser::operator()(LabelPdf* pdf) const {
  if (pdf->layout) g_object_unref(pdf->layout);
  if (pdf->note) g_object_unref(pdf->note);
  if (pdf->tail) g_object_unref(pdf->tail);
  if (pdf->font) pango_font_description_free(pdf->font);
  if (pdf->cr) cairo_destroy(pdf->cr);
  if (pdf->surface) {
    pdf->writeErrno = pdf->writeErrno != 0 ? pdf->writeErrno : -1;  // nothing more reaches the file
    cairo_surface_destroy(pdf->surface);
  }
  if (pdf->file) std::fclose(pdf->file);
  delete pdf;
}

LabelPdfHandle OpenLabelPdf(const char* path, const LabelSheet& sheet, int start) {
  if (start < 1 || start > LabelsPerPage(sheet)) FailStart(sheet);
  FILE* file = std::fopen(path, "wb");
  if (!file) FailOn(Reason::kCannotCreateOutput, OutputName(path), errno);
  return OpenLabelPdf(file, path, sheet, start);
}

LabelPdfHandle OpenLabelPdf(FILE* file, const char* name, const LabelSheet& sheet, int start) {
  LabelPdfHandle pdf(new LabelPdf);
  pdf->file = file;
  pdf->path = name;
  if (start < 1 || start > LabelsPerPage(sheet)) FailStart(sheet);
  pdf->sheet = sheet;
  pdf->slot = start - 1;
  pdf->surface = cairo_pdf_surface_create_for_stream(WriteToFile, pdf.get(), sheet.pageWidth, sheet.pageHeight);
  pdf->cr = cairo_create(pdf->surface);
  CheckStatus(*pdf);
  SetUpLayout(*pdf);
  CheckFont(*pdf);
  cairo_set_source_rgb(pdf->cr, 0, 0, 0);
  return pdf;
}

LabelFit AddLabel(LabelPdf& pdf, const LabelText& label) {
  if (pdf.slot == LabelsPerPage(pdf.sheet)) {
    cairo_show_page(pdf.cr);
    pdf.slot = 0;
  }
  LabelFit fit;
  if (!label.lines.empty()) fit = DrawLabel(pdf, label, LabelRectangle(pdf.sheet, pdf.slot));
  ++pdf.slot;
  CheckStatus(pdf);
  return fit;
}

void FinishLabelPdf(LabelPdfHandle pdf) {
  cairo_surface_finish(pdf->surface);
  CheckStatus(*pdf);
  FILE* file = pdf->file;
  pdf->file = nullptr;
  bool flushed = std::fflush(file) == 0;
  if (std::fclose(file) != 0 || !flushed) FailOn(Reason::kWriteFailed, OutputName(pdf->path), errno);
}

namespace {

// A step of the renderer, its failure caught inside the module.
template <typename Step>
bool Caught(Failure& failure, Step step) {
  try {
    step();
    return true;
  } catch (Failure& met) {
    failure = std::move(met);
  }
  return false;
}

LabelPdf* OpenForModule(FILE* file, const char* name, const LabelSheet& sheet, int start, Failure& failure) {
  LabelPdf* pdf = nullptr;
  Caught(failure, [&] { pdf = OpenLabelPdf(file, name, sheet, start).release(); });
  return pdf;
}
bool AddForModule(LabelPdf& pdf, const LabelText& label, LabelFit& fit, Failure& failure) {
  return Caught(failure, [&] { fit = AddLabel(pdf, label); });
}
bool FinishForModule(LabelPdf* pdf, Failure& failure) {
  return Caught(failure, [&] { FinishLabelPdf(LabelPdfHandle(pdf)); });
}
void DropForModule(LabelPdf* pdf) { LabelPdfCloser{}(pdf); }

}  // namespace

extern "C" const LabelPdfApi* NumbrixLabelPdfApi() {
  static const LabelPdfApi api = {OpenForModule, AddForModule, FinishForModule, DropForModule};
  return &api;
}
