#pragma once
// The program: the title screen that is also the main menu, the sections, the farewell.
void runMainProgram();
void drawTitleScreen();
[[noreturn]] void sayGoodbye();
// True while the menu waits for a click on the finished title screen: the one moment the page
// may put a saved lesson back (nothing on that screen shows the records).
bool onTitleMenu();
