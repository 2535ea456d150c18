#include "platform/screen_text.h"

#include <time.h>

#include <cstdio>

#include "platform/report_stream.h"
#include "platform/run_context.h"

namespace {

void ReportEdge(uint8_t left, int width, uint8_t right) {
  ReportByte(left);
  uint8_t edge[kShortStringMax + 2];
  for (int i = 0; i < width; ++i) edge[i] = kBoxHorizontal;
  ReportBytes(edge, static_cast<size_t>(width));
  ReportByte(right);
  ReportLineEnd();
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Under the title box, each of whose three lines takes as many rows as the
// screen's width wraps it to.
int CounterRow(const ProgressState& progress) {
  int columns = CurrentPlatform().console->Columns();
  int rowsPerLine = columns > 0 ? (progress.boxWidth + columns - 1) / columns : 1;
  return kFirstBoxRow + 3 * (rowsPerLine > 0 ? rowsPerLine : 1);
}

void DrawProgress(ProgressState& progress) {
  progress.pending = false;
  int row = CounterRow(progress);
  ScreenGoto(1, row);
  if (progress.merge) {
    Report("read ");
    Report(FormatThousands(progress.counts[0]));
    Report(" + ");
    Report(FormatThousands(progress.counts[1]));
    Report("   written ");
    Report(FormatThousands(progress.counts[2]));
  } else {
    Report("copied ");
    Report(FormatThousands(progress.counts[0]));
  }
  ScreenGoto(1, row + 1);
}

void KeepProgress(bool merge, uint32_t first, uint32_t second, uint32_t third) {
  if (!ReportStream().terminal) return;  // a report elsewhere holds no counters
  ProgressState& progress = CurrentRun().progress;
  progress.pending = true;
  progress.merge = merge;
  progress.counts[0] = first;
  progress.counts[1] = second;
  progress.counts[2] = third;
  int64_t now = MonotonicNs();
  if (progress.drawnAt != 0 && now - progress.drawnAt < kProgressIntervalNs) return;
  progress.drawnAt = now;
  DrawProgress(progress);
}

Console& TheConsole() {
  FlushForScreen(ReportStream());
  return *CurrentPlatform().console;
}

}  // namespace

void ScreenClear() { TheConsole().ClearScreen(); }
void ScreenGoto(int column, int row) { TheConsole().GotoXY(column, row); }
void ScreenBeep() { TheConsole().Beep(kBeepHertz, kBeepMilliseconds); }
int ScreenWaitKey() { return TheConsole().WaitKey(); }

void ShowTitleBox(const ShortString& text, bool beep) {
  CurrentRun().progress.boxWidth = text.len + 4;
  ReportEdge(kBoxTopLeft, text.len + 2, kBoxTopRight);
  ReportByte(kBoxVertical);
  ReportByte(' ');
  Report(text);
  ReportByte(' ');
  ReportByte(kBoxVertical);
  ReportLineEnd();
  ReportEdge(kBoxBottomLeft, text.len + 2, kBoxBottomRight);
  if (beep) ScreenBeep();
}

void ShowMergeProgress(uint32_t firstRead, uint32_t secondRead, uint32_t written) {
  KeepProgress(true, firstRead, secondRead, written);
}

void ShowCopyProgress(uint32_t copied) { KeepProgress(false, copied, 0, 0); }

void ShowLastProgress() {
  ProgressState& progress = CurrentRun().progress;
  if (progress.pending) DrawProgress(progress);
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
