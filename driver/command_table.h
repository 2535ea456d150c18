// The command table: one row for every mode. Adding a mode is one row here
// and one job.
#pragma once

#include <span>

#include "base/command_row.h"

std::span<const CommandRow> CommandTable();
// The row of a mode the parser gave.
const CommandRow& RowOf(OutputMode mode);
