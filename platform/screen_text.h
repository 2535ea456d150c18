// What the jobs show on standard output besides their reports: the title
// box and the running counters; and the console's actions, each made after
// the report stream is written out, so the screen shows the report's text
// before the cursor moves, the bell sounds or a key is awaited.
#pragma once

#include <cstdint>

#include "base/short_string.h"
#include "platform/run_context.h"

// Frame bytes of code page 437.
constexpr uint8_t kBoxTopLeft = 0xDA;
constexpr uint8_t kBoxHorizontal = 0xC4;
constexpr uint8_t kBoxTopRight = 0xBF;
constexpr uint8_t kBoxVertical = 0xB3;
constexpr uint8_t kBoxBottomLeft = 0xC0;
constexpr uint8_t kBoxBottomRight = 0xD9;

constexpr int kBeepHertz = 560;
constexpr int kBeepMilliseconds = 50;
// The row the first title box starts on, under the clear-screen line.
constexpr int kFirstBoxRow = 2;

void ScreenClear(Run& run);
void ScreenGoto(Run& run, int column, int row);
void ScreenBeep(Run& run);
// The key pressed, as Console::WaitKey gives it.
int ScreenWaitKey(Run& run);

// The text in a three-line frame at the current output position, then the
// beep when asked. Each line is the text's length + 4 characters wide.
// A plain run (--plain) shows neither the box nor the counters.
void ShowTitleBox(Run& run, const ShortString& text, bool beep);

// The running counters of a job that writes a phonebook, labelled, on
// their own row under the job's title box (the first text on the cleared
// screen): "read 60,000 + 3   written 60,003" for the merge, "copied
// 1,234" for the case change. The cursor ends at column 1 of the row
// after. Only the terminal shows them, at most about 20 times a second: a
// call soon after the last redraw keeps its values for ShowLastProgress.
void ShowMergeProgress(Run& run, uint32_t firstRead, uint32_t secondRead, uint32_t written);
void ShowCopyProgress(Run& run, uint32_t copied);
// Draws the values of the last call if they are not on the screen yet, so
// the counters end with their final values.
void ShowLastProgress(Run& run);

// 1234567 as "1,234,567": a comma before the last six digits when there are
// more than six characters, then before the last three when more than three.
ShortString FormatThousands(int64_t number);
