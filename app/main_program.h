#pragma once
// The program: the title screen that is also the main menu, the sections, the farewell.
void runMainProgram();
void drawTitleScreen();
[[noreturn]] void sayGoodbye();
