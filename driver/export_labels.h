// numbrix-export --format labels: the selected records' labels set on a
// label sheet as a PDF, written to a file made whole only at the end or to
// standard output.
#pragma once

#include "export/contact.h"
#include "export/labels_pdf.h"
#include "export/text.h"

struct LabelOutput {
  LabelPdfHandle pdf;
  TextDecoder* decoder = nullptr;
  bool withNotes = false;
};

// Opens the PDF at `output`, a file name or "-". Throws PdfError and the
// OutputError of driver/export_output.h.
void BeginLabels(LabelOutput& labels, const char* output, const LabelSheet& sheet, int start);

// Sets the contact's label in the next place, when the record makes one.
void AddContactLabel(LabelOutput& labels, const Contact& contact);

// Writes the last page and puts the file in place.
void FinishLabels(LabelOutput& labels, const char* output);
