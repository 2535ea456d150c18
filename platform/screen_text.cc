#include "platform/screen_text.h"

#include <time.h>

#include <cstdio>

#include "platform/report_stream.h"
#include "platform/run_context.h"

namespace {

void ReportEdge(Run& run, uint8_t left, int width, uint8_t right) {
  ReportByte(run, left);
  uint8_t edge[kShortStringMax + 2];
  for (int i = 0; i < width; ++i) edge[i] = kBoxHorizontal;
  ReportBytes(run, edge, static_cast<size_t>(width));
  ReportByte(run, right);
  ReportLineEnd(run);
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Under the title box, each of whose three lines takes as many rows as the
// screen's width wraps it to.
int CounterRow(Run& run, const ProgressState& progress) {
  int columns = run.platform.console->Columns();
  int rowsPerLine = columns > 0 ? (progress.boxWidth + columns - 1) / columns : 1;
  return kFirstBoxRow + 3 * (rowsPerLine > 0 ? rowsPerLine : 1);
}

void DrawProgress(Run& run, ProgressState& progress) {
  progress.pending = false;
  int row = CounterRow(run, progress);
  ScreenGoto(run, 1, row);
  if (progress.merge) {
    Report(run, "read ");
    Report(run, FormatThousands(progress.counts[0]));
    Report(run, " + ");
    Report(run, FormatThousands(progress.counts[1]));
    Report(run, "   written ");
    Report(run, FormatThousands(progress.counts[2]));
  } else {
    Report(run, "copied ");
    Report(run, FormatThousands(progress.counts[0]));
  }
  ScreenGoto(run, 1, row + 1);
}

void KeepProgress(Run& run, bool merge, uint32_t first, uint32_t second, uint32_t third) {
  if (!run.report.terminal || run.plain) return;  // a report elsewhere holds no counters
  ProgressState& progress = run.progress;
  progress.pending = true;
  progress.merge = merge;
  progress.counts[0] = first;
  progress.counts[1] = second;
  progress.counts[2] = third;
  int64_t now = MonotonicNs();
  if (progress.drawnAt != 0 && now - progress.drawnAt < kProgressIntervalNs) return;
  progress.drawnAt = now;
  DrawProgress(run, progress);
}

Console& TheConsole(Run& run) {
  FlushForScreen(run.report);
  return *run.platform.console;
}

}  // namespace

void ScreenClear(Run& run) { TheConsole(run).ClearScreen(); }
void ScreenGoto(Run& run, int column, int row) { TheConsole(run).GotoXY(column, row); }
void ScreenBeep(Run& run) { TheConsole(run).Beep(kBeepHertz, kBeepMilliseconds); }
int ScreenWaitKey(Run& run) { return TheConsole(run).WaitKey(); }

void ShowTitleBox(Run& run, const ShortString& text, bool beep) {
  if (run.plain) return;
  run.progress.boxWidth = text.len + 4;
  ReportEdge(run, kBoxTopLeft, text.len + 2, kBoxTopRight);
  ReportByte(run, kBoxVertical);
  ReportByte(run, ' ');
  Report(run, text);
  ReportByte(run, ' ');
  ReportByte(run, kBoxVertical);
  ReportLineEnd(run);
  ReportEdge(run, kBoxBottomLeft, text.len + 2, kBoxBottomRight);
  if (beep) ScreenBeep(run);
}

void ShowMergeProgress(Run& run, uint32_t firstRead, uint32_t secondRead, uint32_t written) {
  KeepProgress(run, true, firstRead, secondRead, written);
}

void ShowCopyProgress(Run& run, uint32_t copied) { KeepProgress(run, false, copied, 0, 0); }

void ShowLastProgress(Run& run) {
  ProgressState& progress = run.progress;
  if (progress.pending) DrawProgress(run, progress);
}

ShortString FormatThousands(int64_t number) {
  char digits[32];
  int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
  ShortString text = MakeShortString(std::string_view(digits, static_cast<size_t>(n)));
  auto insertComma = [&text](int before) {
    ShortString tail = MakeShortString(text.text + text.len - before, static_cast<size_t>(before));
    text.len = static_cast<uint8_t>(text.len - before);
    AppendByte(text, ',');
    Append(text, tail);
  };
  if (text.len > 6) insertComma(6);
  if (text.len > 3) insertComma(3);
  return text;
}
