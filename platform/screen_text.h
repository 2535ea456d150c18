// What the jobs show on standard output besides their reports: the title
// box and the running counters; and the console's actions, each made after
// the report stream is written out, so the screen shows the report's text
// before the cursor moves, the bell sounds or a key is awaited.
#pragma once

#include <cstdint>

#include "base/short_string.h"

// Frame bytes of code page 437.
constexpr uint8_t kBoxTopLeft = 0xDA;
constexpr uint8_t kBoxHorizontal = 0xC4;
constexpr uint8_t kBoxTopRight = 0xBF;
constexpr uint8_t kBoxVertical = 0xB3;
constexpr uint8_t kBoxBottomLeft = 0xC0;
constexpr uint8_t kBoxBottomRight = 0xD9;

constexpr int kBeepHertz = 560;
constexpr int kBeepMilliseconds = 50;
constexpr int kProgressRow = 3;

void ScreenClear();
void ScreenGoto(int column, int row);
void ScreenBeep();
// The key pressed, as Console::WaitKey gives it.
int ScreenWaitKey();

// The text in a three-line frame at the current output position, then the
// beep when asked. Each line is the text's length + 4 characters wide.
void ShowTitleBox(const ShortString& text, bool beep);

// Up to three counters on screen row 3, each at its column; a count of 0
// writes nothing and a column of 0 moves nowhere. The cursor ends at column
// 1 of row 4. Counts are shown in full, also past 65535. Only the terminal
// shows them, at most about 20 times a second: a call soon after the last
// redraw keeps its values for ShowLastProgress.
void ShowProgress(uint32_t first, uint32_t second, uint32_t third, int firstColumn,
                  int secondColumn, int thirdColumn);
// Draws the values of the last ShowProgress if they are not on the screen
// yet, so the counters end with their final values.
void ShowLastProgress();

// 1234567 as "1,234,567": a comma before the last six digits when there are
// more than six characters, then before the last three when more than three.
ShortString FormatThousands(int64_t number);
