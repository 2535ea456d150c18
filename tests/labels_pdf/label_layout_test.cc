// How a label of a phonebook's record reads through numbrix-export, line
// by line as pdftotext -layout gives it: addressed as an envelope is, the
// note in the room the address leaves, and the progress of a long run on a
// terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/process.h"
#include "tests/labels_pdf/book_labels.h"

namespace {

struct AddressCase {
  const char* name;
  std::string nameHeading;
  std::vector<std::pair<int, std::string>> fields;
  std::vector<std::string> lines;  // as the label reads
};

// The label as an envelope is addressed: the person above the firm, the
// heading's title kept, a city line without empty parts. One label a page.
TEST(ExportLabels, LabelsReadAsAnEnvelopeIsAddressed) {
  const AddressCase cases[] = {
      {"person above the firm, no street", "Dr. Alan Hughes",
       {{2, "Alan"}, {3, "Hughes"}, {6, "Riverside Clinic"}, {13, "Atlanta"}, {14, "GA"}, {12, "30303"}},
       {"Dr. Alan Hughes", "Riverside Clinic", "Atlanta, GA 30303"}},
      {"person above the firm, the zip alone", "Alan Hughes",
       {{2, "Alan"}, {3, "Hughes"}, {6, "Riverside Clinic"}, {12, "30303"}},
       {"Alan Hughes", "Riverside Clinic", "30303"}},
      {"city and zip", "Émile Dubois", {{2, "\x90mile"}, {3, "Dubois"}, {10, "7 rue des Lilas"}, {13, "Paris"}, {12, "75011"}},
       {"Émile Dubois", "7 rue des Lilas", "Paris 75011"}},
      {"city alone", "Ann Lee", {{2, "Ann"}, {3, "Lee"}, {10, "1 Green"}, {13, "Town"}}, {"Ann Lee", "1 Green", "Town"}},
      {"city and an Irish code", "Lee, Dr. Ann", {{2, "Ann"}, {3, "Lee"}, {10, "2 Quay"}, {13, "Dublin"}, {12, "D02"}},
       {"Dr. Ann Lee", "2 Quay", "Dublin D02"}},
      {"the firm alone", "Johnson Hardware", {{6, "Johnson Hardware"}, {10, "500 Main Street"}, {13, "Columbus"}, {14, "OH"}},
       {"Johnson Hardware", "500 Main Street", "Columbus, OH"}},
  };
  std::vector<FixtureRecord> records;
  for (const AddressCase& c : cases) {
    FixtureRecord r;
    r.name = c.nameHeading == "Émile Dubois" ? "\x90mile Dubois" : c.nameHeading;
    r.fields = c.fields;
    records.push_back(r);
  }
  std::string book = WriteBook("ENVELOPES.ADR", BuildPhonebook(records));
  std::string pdf = TempPath("labels.pdf");
  ToolRun run = Export({"--sheet", "page=a4,label=100x50mm,grid=1x1", "-o", pdf, book});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::vector<std::string>> pages = LayoutPages(pdf);
  ASSERT_EQ(pages.size(), std::size(cases));
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], cases[i].lines) << cases[i].name;
}

struct NoteCase {
  const char* name;
  std::string street, note;
  std::vector<std::string> lines;  // as the label reads
};

// With notes the address keeps the size it has without them, and the phone
// and note take the room it leaves: whole lines from the top, the last one
// shown ending in "…" at a word's end where the note goes on. The summary
// counts the notes cut. One label of a4-3x7's size a page.
TEST(ExportLabels, NotesTakeTheRoomTheAddressLeaves) {
  std::string words, lines;
  for (int i = 0; i < 60; ++i) words += (i ? " word" : "word") + std::to_string(i);
  for (int i = 0; i < 10; ++i) lines += (i ? "\r\nline " : "line ") + std::to_string(i);
  const std::vector<std::string> kAddress = {"Ann Lee", "12 Oak Road", "Springfield, IL 62701", "555-0101"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = kAddress;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const NoteCase cases[] = {
      {"a note that fits", "12 Oak Road", "Ring twice", with({"Ring twice"})},
      {"words past the room", "12 Oak Road", words,
       with({"word0 word1 word2 word3", "word4 word5 word6 word7", "word8 word9 word10 word11", "word12 word13 word14…"})},
      {"lines past the room", "12 Oak Road", lines, with({"line 0", "line 1", "line 2", "line 3…"})},
      {"an address that fills the label", "Flat 1\rBlock 2\rMill Yard\rNorth Lane\rEast Side\rOld Town", "Ring twice",
       {"Ann Lee", "Flat 1", "Block 2", "Mill Yard", "North Lane", "East Side", "Old Town", "Springfield, IL 62701"}},
  };
  std::vector<FixtureRecord> records;
  for (const NoteCase& c : cases) {
    FixtureRecord r = Addressee(c.street);
    r.fields.push_back({4, "555-0101"});
    r.note = c.note;
    records.push_back(r);
  }
  std::string book = WriteBook("NOTES.ADR", BuildPhonebook(records));
  const std::string sheet = "page=a4,label=63.5x38.1mm,grid=1x1";
  std::string pdf = TempPath("notes.pdf"), plain = TempPath("plain.pdf");
  ToolRun run = Export({"--sheet", sheet, "--with-notes", "-o", pdf, book});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, Summary(4, 0, ", 3 notes cut for want of room"));
  std::vector<std::vector<std::string>> pages = LayoutPages(pdf);
  ASSERT_EQ(pages.size(), std::size(cases));
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], cases[i].lines) << cases[i].name;

  // Every word as tall as the same labels' without notes: one size.
  ASSERT_EQ(Export({"--sheet", sheet, "-o", plain, book}).exitCode, 0);
  const double size = WordHeight(Words(plain));
  for (const Word& w : Words(pdf)) EXPECT_NEAR(w.yMax - w.yMin, size, 0.05) << w.text;
}

// On a terminal a run of over a second tells how far it has come, a line
// written over itself ten times a second at most, which the summary takes
// the place of at the end. Off a terminal it says nothing of it.
TEST(ExportLabels, ALongRunShowsItsProgressOnATerminal) {
  std::vector<FixtureRecord> records;
  std::string note;
  for (int i = 0; note.size() < 600; ++i) note += "call after six about the contract " + std::to_string(i) + " ";
  for (int i = 0; i < 12000; ++i) {
    FixtureRecord r = Addressee(std::to_string(i) + " Oak Road");
    r.note = note;
    records.push_back(r);
  }
  std::string book = WriteBook("MANY.ADR", BuildPhonebook(records));
  ProcessOptions options;
  options.program = NUMBRIX_EXPORT;
  options.args = {"--sheet", "a4-3x7", "--with-notes", "-o", TempPath("many.pdf"), book};
  options.directory = Directory();
  options.input = "";
  options.terminal = true;
  auto begin = std::chrono::steady_clock::now();
  Process process = StartProcess(options);
  ASSERT_GT(process.pid, 0);
  std::string screen;
  char chunk[4096];
  for (bool ended = false;;) {  // read on to the terminal's end once the run has ended
    pollfd ready = {process.terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) > 0) {
      ssize_t n = read(process.terminal, chunk, sizeof chunk);
      if (n > 0) {
        screen.append(chunk, static_cast<size_t>(n));
        continue;
      }
    }
    if (ended) break;
    ended = process.Poll() >= 0;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(process.status, 0) << screen;
  const std::string summary = "numbrix-export: 12000 labels made, 0 records skipped (nothing to put on a label), "
                              "12000 notes cut for want of room\r\n";
  ASSERT_GE(screen.size(), summary.size()) << screen;
  EXPECT_EQ(screen.substr(screen.size() - summary.size()), summary);
  std::string progress = screen.substr(0, screen.size() - summary.size());
  if (seconds < 1) {
    EXPECT_EQ(progress, "");
  }
  if (seconds < 1.5) return;  // too near the second to say
  ASSERT_EQ(progress.rfind("\rnumbrix-export: page ", 0), 0u) << progress;
  EXPECT_EQ(progress.substr(progress.size() - 4), "\r\x1b[K");
  std::istringstream lines(progress.substr(1, progress.size() - 5));
  int shown = 0;
  for (std::string line; std::getline(lines, line, '\r'); ++shown) {
    unsigned page = 0, labels = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "numbrix-export: page %u, %u labels", &page, &labels), 2) << line;
    EXPECT_EQ(page, (labels - 1) / 21 + 1) << line;
  }
  EXPECT_GE(shown, 1);
  EXPECT_LE(shown, seconds * 10 + 1);
}

}  // namespace
