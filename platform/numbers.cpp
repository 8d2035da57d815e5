/*
 * Rounds reals, wraps them to 16 bits and writes numbers as text.
 */
#include "platform/numbers.h"

#include <cmath>

int roundHalfEven(double v) {
  double f = std::floor(v);
  double d = v - f;
  // For -2.5, f is -3 and odd, so the result is -2.
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return static_cast<int>(f);
}

int16_t toInt16(double v) {
  return static_cast<int16_t>(static_cast<uint16_t>(roundHalfEven(v)));
}

std::string numberText(long v) {
  std::string text = std::to_string(v);
  if (v >= 0) text.insert(text.begin(), ' ');
  return text;
}
