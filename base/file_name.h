// A file name from the command line. Titles and messages show it
// upper-cased and cut at 255 bytes; the disk is asked for it whole, as the
// user typed it, whatever its length.
#pragma once

#include <string>

#include "base/short_string.h"

struct FileName {
  ShortString shown;
  std::string typed;
};
