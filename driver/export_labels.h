// numbrix-export --format labels: the selected records' labels set on a
// label sheet as a PDF, written to a file made whole only at the end or to
// standard output. The renderer is loaded from its module on the way in.
#pragma once

#include <functional>
#include <string>

#include "export/contact.h"
#include "export/label_lines.h"
#include "export/labels_pdf.h"
#include "export/text.h"
#include "platform/atomic_output.h"
#include "platform/output_set.h"

struct LabelOutput {
  LabelOutput() = default;
  LabelOutput(const LabelOutput&) = delete;
  LabelOutput& operator=(const LabelOutput&) = delete;
  ~LabelOutput();  // drops a PDF left unfinished by a failure

  const LabelPdfApi* api = nullptr;
  LabelPdf* pdf = nullptr;
  TextDecoder* decoder = nullptr;
  bool withNotes = false;
  // The label being made, kept from one record to the next, so its text
  // keeps its room.
  LabelLines lines;
  DecodedLabel decoded;
  AtomicOutput* file = nullptr;  // the PDF's file in the run's set, unless it goes to standard output
  // What the run says at the end.
  unsigned long long made = 0, skipped = 0, notesCut = 0, addressesCut = 0;
  // The line that tells a terminal how far a run of over a second has come.
  int perPage = 1, firstSlot = 0;  // the sheet's labels a page, the first label's place
  bool toTerminal = false;         // standard error is one
  int64_t begunNs = 0, shownNs = 0;
};

// Loads the renderer and opens the PDF at `output`, a file name, or "-"
// or null for standard output; runs `beforePages` once the output is open
// and before anything goes to it. A failure ends the run with a Failure of
// driver/export_output.h.
void BeginLabels(LabelOutput& labels, OutputSet& outputs, const char* output, const LabelSheet& sheet, int start,
                 const std::function<void()>& beforePages);

// Sets the contact's label in the next place, when the record makes one;
// counts it as made or skipped.
void AddContactLabel(LabelOutput& labels, const Contact& contact);

// Writes the last page, for the commit to put in place; returns the line
// that says how many labels were made and records skipped, and with notes
// how many notes were cut.
std::string FinishLabels(LabelOutput& labels);
