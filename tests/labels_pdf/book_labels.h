// What the label tests of phonebooks share: a folder of the test's own for
// its phonebooks and PDFs, numbrix-export run there, the summary line it
// ends with, a record to address, and the lines pdftotext -layout reads.
#pragma once

#include <string>
#include <vector>

#include "tests/fixture/phonebook_builder.h"
#include "tests/labels_pdf/pdf_reading.h"

// The test's own folder, ending in '/'; it starts empty.
std::string Directory();
// Writes a phonebook into the test folder; its name there.
std::string WriteBook(const std::string& name, const std::string& bytes);
// numbrix-export with `args`, run in the test folder.
ToolRun Export(const std::vector<std::string>& args);
// The line numbrix-export ends a label run with; `more` before its line end.
std::string Summary(size_t made, size_t skipped, const std::string& more = "");
// Ann Lee of Springfield at `street`, with `company` when given: the label's fields alone.
FixtureRecord Addressee(const std::string& street, const std::string& company = "");
// Each page's lines as pdftotext -layout reads them, without their margins
// and the empty lines.
std::vector<std::vector<std::string>> LayoutPages(const std::string& pdf);
