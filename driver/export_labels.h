// numbrix-export --format labels: the selected records' labels set on a
// label sheet as a PDF, written to a file made whole only at the end or to
// standard output. The renderer is loaded from its module on the way in.
#pragma once

#include "export/contact.h"
#include "export/labels_pdf.h"
#include "export/text.h"
#include "platform/atomic_output.h"

struct LabelOutput {
  LabelOutput() = default;
  LabelOutput(const LabelOutput&) = delete;
  LabelOutput& operator=(const LabelOutput&) = delete;
  ~LabelOutput();  // drops a PDF left unfinished by a failure

  const LabelPdfApi* api = nullptr;
  LabelPdf* pdf = nullptr;
  TextDecoder* decoder = nullptr;
  bool withNotes = false;
  AtomicOutput file;  // the PDF's file, unless it goes to standard output
};

// Loads the renderer and opens the PDF at `output`, a file name or "-".
// A failure ends the run with the ExportExit of driver/export_output.h.
void BeginLabels(LabelOutput& labels, const char* output, const LabelSheet& sheet, int start);

// Sets the contact's label in the next place, when the record makes one.
void AddContactLabel(LabelOutput& labels, const Contact& contact);

// Writes the last page and puts the file, synced, in place.
void FinishLabels(LabelOutput& labels, const char* output);
