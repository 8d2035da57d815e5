#pragma once
#include <cstdint>
#include <string_view>

// The analysis: reading the P-S time and the wave speeds off the finished graph.
void runAnalysisSection();

// The finished graph's points and lines, from the shared records.
void drawStoredPoints();
void drawStoredLines();

// Types `text` into a box one character at a time, `columns` to a line (see the standard hint
// arguments below); x, y and click are changed as it goes.
void typeText(std::string_view text, int16_t& x, int16_t& y, int16_t right, int16_t background,
              int16_t foreground, int16_t& click, int16_t charGap, int16_t lineGap, int16_t delay);
// The hint box's standard arguments: three lines of 16 characters from (17, 316).
void typeHint(std::string_view text);
// The hint box painted blank again.
void clearHintBox();
// Both readout lines blanked (43 blanks each on text rows 21 and 23).
void clearReadouts();

void readVerticalAxis();
void readHorizontalAxis(float k);
