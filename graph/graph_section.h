#pragma once
// The travel-time graph: plotting the arrival points and drawing the P and S lines.
void runGraphSection();

#include <string_view>

// The notice of a section that cannot open yet: it waits for a key, then wipes the screen.
void showNotice(std::string_view text);
