// The main-field listing, the default job: one line per selected record
// with its note mark and its index, name and phone headings.
#pragma once

#include <cstdint>
#include <string_view>

#include "phonebook/job_request.h"
#include "platform/file_system.h"
#include "platform/run_context.h"

// The mark in column 1: CP437 "≡" for a record with a note, else a space.
constexpr uint8_t kNoteMark = 240;

// Lists the phonebook on the report stream, the title box first.
void ListMainFields(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
