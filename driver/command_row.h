// A row of the command table: one mode, how the command line names it (its
// grammar, which the parser reads), the job that runs it, its title and its
// lines of the help pages.
#pragma once

#include <span>
#include <string_view>

#include "cmdline/run_options.h"
#include "cmdline/mode_grammar.h"
#include "platform/file_system.h"
#include "platform/run_context.h"

// A job: the disk its phonebooks are on, the parsed command and the title
// box's text before the names.
using JobFunction = void (*)(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);

struct CommandRow {
  ModeGrammar grammar;
  std::string_view title;  // none for the help, which ends without the completion box
  JobFunction job;
  std::string_view help;   // the mode's lines of the help pages, each ended by "\n"
  std::string_view noun = {};  // what a warning calls the job: "a listing"
};
