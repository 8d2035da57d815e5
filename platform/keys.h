// The codes the keyboard buffer holds for the keys that type no character, as every back end
// puts them in and the sections compare them: one byte for Esc, Enter, Backspace and Tab; a zero
// byte and a scan code for the function and arrow keys.
#pragma once
#include <string>

inline const std::string kKeyEsc = "\x1b";
inline const std::string kKeyEnter = "\r";
inline const std::string kKeyBackspace = "\x08";
inline const std::string kKeyTab = "\t";
inline const std::string kKeyUp{'\0', 'H'};
inline const std::string kKeyDown{'\0', 'P'};
inline const std::string kKeyLeft{'\0', 'K'};
inline const std::string kKeyRight{'\0', 'M'};

// F1 to F10 (n = 1..10), and the same with Shift held.
inline std::string functionKey(int n, bool shift = false) {
  return std::string{'\0', static_cast<char>((shift ? 83 : 58) + n)};
}
inline const std::string kKeyF10 = functionKey(10);
