// Pointer keys: the keyboard as the mouse, as the desktops' mouse keys work, for a pupil who
// cannot use a pointer. While they are on, the arrows move the driver's pointer by 1 pixel (8 with
// Shift) and Space is the left button (Shift+Space the right one), down from the key's press to
// its release; those keys then never reach the keyboard buffer, except as the answer to a notice
// that waits for a key. Esc, F10, Enter and the printable keys other than Space keep their
// meaning. Every back end hands each key it sees to keyPressed and keyReleased, so the window,
// the page and the runner behave alike.
#pragma once
#include <string>

// Off at start (resetMouse). Turning them off while Space holds a button releases it.
void setPointerKeys(bool on);
bool pointerKeysOn();

// A key pressed: its code as keys.h has it (" " for Space), `shift` while Shift is held,
// `repeat` for the presses a held key repeats. Any key but the pointer keys, and every key while
// they are off, goes into the keyboard buffer as it always has.
void keyPressed(const std::string& code, bool shift = false, bool repeat = false);
// A key let go: Space's button comes up.
void keyReleased(const std::string& code);

// The pointer keys' moves: 1 pixel, and 8 with Shift.
constexpr int kPointerStep = 1;
constexpr int kPointerShiftStep = 8;
