#include "export/labels_pdf.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kBaseFontSize = 10;  // points, before a label shrinks it
constexpr double kSmallestFontSize = 2;
constexpr double kShrinkStep = 0.95;

}  // namespace

struct LabelPdf {
  LabelSheet sheet{};
  std::string path;
  FILE* file = nullptr;
  int writeErrno = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  PangoFontDescription* font = nullptr;
  int slot = 0;      // the next label's place on the page
  std::string text;  // the label's lines, reused from label to label
};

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

void CheckStatus(const LabelPdf& pdf) {
  cairo_status_t status = cairo_status(pdf.cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pdf.surface);
  if (pdf.writeErrno != 0) throw PdfError{PdfError::kWrite, pdf.path + ": " + std::strerror(pdf.writeErrno)};
  if (status != CAIRO_STATUS_SUCCESS)
    throw PdfError{PdfError::kWrite, pdf.path + ": " + cairo_status_to_string(status)};
}

// Glyph metrics unhinted, so that a layout's size scales with its font and
// what was measured is what the PDF shows.
void SetUpLayout(LabelPdf& pdf) {
  pdf.layout = pango_cairo_create_layout(pdf.cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(pdf.layout), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(pdf.layout);
  pango_layout_set_auto_dir(pdf.layout, false);  // left-aligned, whatever the script
  pdf.font = pango_font_description_from_string(kFontFamily);
}

void SetText(LabelPdf& pdf, std::span<const std::string_view> lines) {
  pdf.text.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) pdf.text += '\n';
    pdf.text += lines[i];
  }
  // Pango drops text that is not UTF-8; a stray byte shows as U+FFFD.
  if (!g_utf8_validate(pdf.text.data(), static_cast<gssize>(pdf.text.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(pdf.text.data(), static_cast<gssize>(pdf.text.size()));
    pdf.text = valid;
    g_free(valid);
  }
  pango_layout_set_text(pdf.layout, pdf.text.data(), static_cast<int>(pdf.text.size()));
}

void SetFontSize(LabelPdf& pdf, double size) {
  pango_font_description_set_absolute_size(pdf.font, size * PANGO_SCALE);
  pango_layout_set_font_description(pdf.layout, pdf.font);
}

// The layout's size in points.
void Measure(PangoLayout* layout, double& width, double& height) {
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  width = std::max(logical.x + logical.width, ink.x + ink.width) / double(PANGO_SCALE);
  height = logical.height / double(PANGO_SCALE);
}

// The largest size up to the base size at which every address line fits
// the inner box unwrapped: first scaled in one step, then stepped down
// while rounding still leaves a line too wide or the lines too tall.
double FitAddress(LabelPdf& pdf, double boxWidth, double boxHeight) {
  pango_layout_set_width(pdf.layout, -1);
  double size = kBaseFontSize, width, height;
  SetFontSize(pdf, size);
  Measure(pdf.layout, width, height);
  if (width > boxWidth || height > boxHeight) {
    size = std::max(kSmallestFontSize, size * std::min(boxWidth / width, boxHeight / height));
    SetFontSize(pdf, size);
    Measure(pdf.layout, width, height);
  }
  while ((width > boxWidth || height > boxHeight) && size > kSmallestFontSize) {
    size = std::max(kSmallestFontSize, size * kShrinkStep);
    SetFontSize(pdf, size);
    Measure(pdf.layout, width, height);
  }
  return size;
}

// Adds the phone and note lines, wrapped at the box's width, and drops
// every wrapped line from the first that would reach below the box; the
// address (its first `addressEnd` bytes) stays whole.
void AddExtraLines(LabelPdf& pdf, const LabelText& label, size_t addressEnd, double boxWidth, double boxHeight) {
  SetText(pdf, label.lines);
  pango_layout_set_width(pdf.layout, static_cast<int>(boxWidth * PANGO_SCALE));
  pango_layout_set_wrap(pdf.layout, PANGO_WRAP_WORD_CHAR);
  PangoLayoutIter* iter = pango_layout_get_iter(pdf.layout);
  int cut = -1;
  do {
    PangoRectangle line;
    pango_layout_iter_get_line_extents(iter, nullptr, &line);
    if ((line.y + line.height) / double(PANGO_SCALE) > boxHeight) {
      cut = pango_layout_iter_get_line_readonly(iter)->start_index;
      break;
    }
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (cut < 0) return;
  cut = std::max(cut, static_cast<int>(addressEnd));
  while (cut > static_cast<int>(addressEnd) && pdf.text[static_cast<size_t>(cut) - 1] == '\n') --cut;
  pango_layout_set_text(pdf.layout, pdf.text.data(), cut);
}

void DrawLabel(LabelPdf& pdf, const LabelText& label, const LabelRect& rect) {
  const double padX = std::min(3 * kPointsPerMm, rect.width * 0.08);
  const double padY = std::min(2 * kPointsPerMm, rect.height * 0.08);
  const double boxWidth = rect.width - 2 * padX, boxHeight = rect.height - 2 * padY;
  const int address = std::clamp(label.addressCount, 0, static_cast<int>(label.lines.size()));
  SetText(pdf, label.lines.first(static_cast<size_t>(address)));
  FitAddress(pdf, boxWidth, boxHeight);
  if (static_cast<size_t>(address) < label.lines.size())
    AddExtraLines(pdf, label, pdf.text.size(), boxWidth, boxHeight);

  double width, height;
  Measure(pdf.layout, width, height);
  cairo_save(pdf.cr);
  cairo_rectangle(pdf.cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(pdf.cr);
  // The text block sits in the middle of the label's height.
  cairo_move_to(pdf.cr, rect.x + padX, rect.y + padY + std::max(0.0, (boxHeight - height) / 2));
  pango_cairo_show_layout(pdf.cr, pdf.layout);
  cairo_restore(pdf.cr);
}

}  // namespace

void LabelPdfCloser::operator()(LabelPdf* pdf) const {
  if (pdf->layout) g_object_unref(pdf->layout);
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
  if (start < 1 || start > LabelsPerPage(sheet))
    throw PdfError{PdfError::kBadStart, "the start label must be 1 to " + std::to_string(LabelsPerPage(sheet))};
  FILE* file = std::fopen(path, "wb");
  if (!file) throw PdfError{PdfError::kCreate, std::string(path) + ": " + std::strerror(errno)};
  return OpenLabelPdf(file, path, sheet, start);
}

LabelPdfHandle OpenLabelPdf(FILE* file, const char* name, const LabelSheet& sheet, int start) {
  LabelPdfHandle pdf(new LabelPdf);
  pdf->file = file;
  pdf->path = name;
  if (start < 1 || start > LabelsPerPage(sheet))
    throw PdfError{PdfError::kBadStart, "the start label must be 1 to " + std::to_string(LabelsPerPage(sheet))};
  pdf->sheet = sheet;
  pdf->slot = start - 1;
  pdf->surface = cairo_pdf_surface_create_for_stream(WriteToFile, pdf.get(), sheet.pageWidth, sheet.pageHeight);
  pdf->cr = cairo_create(pdf->surface);
  CheckStatus(*pdf);
  SetUpLayout(*pdf);
  cairo_set_source_rgb(pdf->cr, 0, 0, 0);
  return pdf;
}

void AddLabel(LabelPdf& pdf, const LabelText& label) {
  if (pdf.slot == LabelsPerPage(pdf.sheet)) {
    cairo_show_page(pdf.cr);
    pdf.slot = 0;
  }
  if (!label.lines.empty()) DrawLabel(pdf, label, LabelRectangle(pdf.sheet, pdf.slot));
  ++pdf.slot;
  CheckStatus(pdf);
}

void FinishLabelPdf(LabelPdfHandle pdf) {
  cairo_surface_finish(pdf->surface);
  CheckStatus(*pdf);
  FILE* file = pdf->file;
  pdf->file = nullptr;
  bool flushed = std::fflush(file) == 0;
  if (std::fclose(file) != 0 || !flushed)
    throw PdfError{PdfError::kWrite, pdf->path + ": " + std::strerror(errno)};
}

namespace {

LabelPdf* OpenForModule(FILE* file, const char* name, const LabelSheet& sheet, int start) {
  return OpenLabelPdf(file, name, sheet, start).release();
}
void FinishForModule(LabelPdf* pdf) { FinishLabelPdf(LabelPdfHandle(pdf)); }
void DropForModule(LabelPdf* pdf) { LabelPdfCloser{}(pdf); }

}  // namespace

extern "C" const LabelPdfApi* NumbrixLabelPdfApi() {
  static const LabelPdfApi api = {OpenForModule, AddLabel, FinishForModule, DropForModule};
  return &api;
}
