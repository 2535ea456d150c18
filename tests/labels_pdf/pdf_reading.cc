#include "tests/labels_pdf/pdf_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/fixture/process.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr double kMm = 72 / 25.4;

// The text of an XHTML element, its entities taken back to characters.
std::string Unescaped(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities)
    for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), character);
  return text;
}

}  // namespace

const Geometry kA4 = {"a4-3x7-63.5x38.1mm", 3, 7, 7.2 * kMm, 15.15 * kMm, 63.5 * kMm, 38.1 * kMm, 66 * kMm, 38.1 * kMm};
const Geometry kLetter = {"letter-3x10-2.625x1in", 3, 10, 0.1875 * 72, 36, 2.625 * 72, 72, 2.75 * 72, 72};

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
  ProcessOptions options;
  options.program = program;
  options.args = args;
  options.directory = directory;
  options.output = TempPath("tool.out");
  options.error = TempPath("tool.err");
  int code = RunProcess(options);
  return {code, Slurp(options.output) + Slurp(options.error)};
}

std::string TempPath(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string base = std::string(test->test_suite_name()) + "_" + test->name();
  std::replace(base.begin(), base.end(), '/', '_');
  return LABELS_SCRATCH + base + "_" + name;
}

// pdftotext -bbox writes a <page ...> line per page and a line per word:
// <word xMin="68.0" yMin="67.7" xMax="95.6" yMax="79.5">Mary</word>
std::vector<Word> Words(const std::string& pdf) {
  std::istringstream xhtml(RunTool("/usr/bin/pdftotext", {"-bbox", pdf, "-"}).out);
  std::vector<Word> words;
  int page = -1;
  for (std::string line; std::getline(xhtml, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    size_t at = line.find("<word ");
    if (at == std::string::npos) continue;
    Word w{page, 0, 0, 0, 0, {}};
    int textAt = 0;
    if (std::sscanf(line.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &w.xMin, &w.yMin,
                    &w.xMax, &w.yMax, &textAt) < 4 || textAt == 0)
      continue;
    std::string rest = line.substr(at + static_cast<size_t>(textAt));
    w.text = Unescaped(rest.substr(0, rest.find("</word>")));
    words.push_back(w);
  }
  return words;
}

std::string Info(const std::string& pdf, const std::string& key) {
  std::istringstream info(RunTool("/usr/bin/pdfinfo", {pdf}).out);
  for (std::string line; std::getline(info, line);)
    if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', key.size() + 1));
  return "";
}

namespace {

bool Inside(const Word& w, const Geometry& g, int slot) {
  double x = g.left + (slot % g.columns) * g.pitchX, y = g.top + (slot / g.columns) * g.pitchY;
  return w.xMin >= x && w.xMax <= x + g.width && w.yMin >= y && w.yMax <= y + g.height;
}

}  // namespace

Placed PlaceWords(const std::vector<Word>& words, const Geometry& g) {
  Placed placed;
  int perPage = g.columns * g.rows;
  for (const Word& w : words) {
    int slot = 0;
    while (slot < perPage && !Inside(w, g, slot)) ++slot;
    if (slot == perPage) {
      placed.outside.push_back(w);
      continue;
    }
    size_t place = static_cast<size_t>(w.page * perPage + slot);
    if (placed.places.size() <= place) placed.places.resize(place + 1);
    placed.places[place].push_back(w);
  }
  for (auto& place : placed.places)
    std::stable_sort(place.begin(), place.end(), [](const Word& a, const Word& b) {
      return a.yMin + 0.5 < b.yMin || (std::abs(a.yMin - b.yMin) <= 0.5 && a.xMin < b.xMin);
    });
  return placed;
}

std::string Joined(const std::vector<Word>& words) {
  std::string out;
  for (const Word& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

std::string Joined(const Label& label) {
  std::string out;
  for (const std::string& line : label) {
    if (line == "--") continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

void ExpectPlaced(const std::string& pdf, const Geometry& g, const std::vector<Label>& labels, size_t first) {
  Placed placed = PlaceWords(Words(pdf), g);
  EXPECT_TRUE(placed.outside.empty()) << "outside every label: " << Joined(placed.outside);
  placed.places.resize(std::max(placed.places.size(), first + labels.size()));
  for (size_t place = 0; place < placed.places.size(); ++place) {
    bool used = place >= first && place < first + labels.size();
    EXPECT_EQ(Joined(placed.places[place]), used ? Joined(labels[place - first]) : "") << "label place " << place;
  }
}

double WordHeight(const std::vector<Word>& words) { return words.empty() ? 0 : words[0].yMax - words[0].yMin; }
