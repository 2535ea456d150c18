// The help: four pages with a key wait after each, then a closing notice.
#pragma once

// Writes the help to the report stream and ends the program (exit code 0).
[[noreturn]] void ShowHelp();
