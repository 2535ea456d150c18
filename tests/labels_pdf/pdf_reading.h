// Label PDFs read back as a user's tools read them: poppler's pdfinfo and
// pdftotext -bbox, run through the fixture's process helper; the words put
// into the label places of a sheet whose geometry is written out here from
// the sheets' boxes, not taken from the code.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  int exitCode;
  std::string out;  // standard output, then standard error
};

// Runs `program` (a path) with `args` in `directory`; standard input is
// /dev/null.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& directory = ".");

// A path in the label tests' scratch folder of the build, named for the test.
std::string TempPath(const std::string& name);

struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

std::vector<Word> Words(const std::string& pdf);
// The value of one pdfinfo line ("Pages", "Page size").
std::string Info(const std::string& pdf, const std::string& key);

// A sheet as its box gives it, in points.
struct Geometry {
  const char* name;
  int columns, rows;
  double left, top, width, height, pitchX, pitchY;
};
extern const Geometry kA4;      // a4-3x7-63.5x38.1mm
extern const Geometry kLetter;  // letter-3x10-2.625x1in

// The words of each label place, in reading order, from page 0 on.
struct Placed {
  std::vector<std::vector<Word>> places;  // page * labels per page + slot
  std::vector<Word> outside;              // words in no label
};
Placed PlaceWords(const std::vector<Word>& words, const Geometry& g);

using Label = std::vector<std::string>;  // lines; a "--" line ends the address

// Words joined by single spaces: as a label's text reads, whatever the
// spacing of its lines.
std::string Joined(const std::vector<Word>& words);
std::string Joined(const Label& label);

// Every label's words in its own place, in order, from place `first` on;
// every other place empty; no word outside a label.
void ExpectPlaced(const std::string& pdf, const Geometry& g, const std::vector<Label>& labels, size_t first);

// The height of a label's first word: how large its font was set.
double WordHeight(const std::vector<Word>& words);
