// The help: four pages with a key wait after each, then a closing notice.
#pragma once

#include <string_view>

#include "cmdline/run_options.h"
#include "platform/file_system.h"
#include "platform/run_context.h"

// The help job: writes the pages to the report stream, waiting for a key
// after each on the terminal (elsewhere the console is silent, so all the
// pages go out at once); the run then ends with exit code 0 and no
// completion box.
void ShowHelp(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
