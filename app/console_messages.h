// The console messages every job uses: title boxes, the error box, the
// running counters, and the two text helpers they need.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/short_string.h"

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

// The text in a three-line frame at the current output position, then the
// beep when asked. Each line is the text's length + 4 characters wide.
void ShowTitleBox(const ShortString& text, bool beep);

// Reports a foreseen failure in an "ERROR: " box with a beep and ends the
// program with exit code 1. Never returns.
[[noreturn]] void FatalError(const ShortString& message);
[[noreturn]] void FatalError(std::string_view message);

// Up to three counters on screen row 3, each at its column; a count of 0
// writes nothing and a column of 0 moves nowhere. The cursor ends at column
// 1 of row 4. Counts are shown in full, also past 65535.
void ShowProgress(uint32_t first, uint32_t second, uint32_t third, int firstColumn,
                  int secondColumn, int thirdColumn);

// 1234567 as "1,234,567": a comma before the last six digits when there are
// more than six characters, then before the last three when more than three.
ShortString FormatThousands(int64_t number);

// ASCII a to z upper-cased; every other byte, CP437 letters included, kept.
ShortString UpperString(const ShortString& text);
uint8_t UpperByte(uint8_t byte);
