// The program's fixed pauses, which stand in for the empty counting loops it was written with.
#pragma once

constexpr int kButtonPressMs = 150;    // a pressed button stays pressed (count to 3000)
constexpr int kWipeStepMs = 24;        // one of the wipe's 21 steps (count to 2001)
constexpr int kTitleColumnMs = 15;     // one glyph column of the title lettering
constexpr int kRubberBandMs = 20;      // one position of a rubber-band line (count to 1000)
constexpr int kBeforeDecideMs = 300;   // before the confirm button can be hit (count to 10000)
constexpr int kDecidePressedMs = 250;  // the pressed confirm button (count to 9000)
constexpr int kTypedLineMs = 20;       // after each typed line of a hint (count to 1000)
constexpr int kFarewellMs = 2000;      // the farewell stays on screen
