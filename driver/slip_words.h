// The words of the warnings for the slips the parser noted: one line each
// on standard error, the job still run as typed.
#pragma once

#include <string>

#include "cmdline/command_line.h"
#include "driver/command_row.h"
#include "platform/codepage.h"

// "warning: /DX is taken as /D", "warning: lopez is taken as a second
// phonebook name, which a listing does not use; ...". A limit is shown
// decoded from `typedIn`, the code page limits were typed into, if any.
std::string SlipWarning(const Slip& slip, const CommandWords& words, const CommandRow& row,
                        const CodePage* typedIn);
