#include "cmdline/help.h"

#include "app/run_error.h"

// The help pages are written by their own change; until then it ends quietly.
void ShowHelp() { throw ProgramExit{0}; }
