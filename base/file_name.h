// A file name from the command line. Titles show it upper-cased and the name
// check compares it so; the disk is asked for it as the user typed it.
#pragma once

#include "base/short_string.h"

struct FileName {
  ShortString shown;
  ShortString typed;
};
