// Mailing labels, one per selected record with a last name and a street,
// optionally followed by the record's phone field and note text.
//
// Without notes every label of a run is the label spacing + 4 lines tall:
// a missing company or city line is traded for one more empty line, and a
// second street line for one empty line fewer. Only spacing 0 with a
// two-line street, a company and a city makes a 5-line label.
#pragma once

#include <string_view>

#include "phonebook/job_request.h"
#include "phonebook/reader.h"
#include "platform/run_context.h"
#include "platform/file_layer.h"

// CP437 guillemets that frame the note text.
constexpr uint8_t kNoteBeginMark = 0xAF;  // »
constexpr uint8_t kNoteEndMark = 0xAE;    // «

void PrintLabels(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);

// Writes the note text of a record read by ReadRecord, each CR LF of it as
// a line end, then the closing lines. Leaves the file at the end of the
// note item; a note that runs past the end of the file is a read error.
void PrintNote(Run& run, const PhoneRecord& record, PhonebookFile& file);
