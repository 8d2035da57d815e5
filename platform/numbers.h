// The number rules every part of the program shares: reals become integers by rounding to the
// nearest, an exact half going to the even neighbour; 16-bit integers wrap as the machine's did.
#pragma once
#include <cstdint>
#include <string>

int roundHalfEven(double v);
inline int roundHalfEven(float v) {
  return roundHalfEven(static_cast<double>(v));
}
inline int roundHalfEven(int v) {
  return v;
}

// A value stored into a 16-bit integer variable: rounded, then kept to 16 bits.
int16_t toInt16(double v);

// A pixel coordinate given as an integer or as a real (rounded half to even).
struct Coord {
  int v;
  Coord(int i) : v(i) {}
  Coord(int16_t i) : v(i) {}
  Coord(float f) : v(roundHalfEven(f)) {}
  Coord(double d) : v(roundHalfEven(d)) {}
  operator int() const { return v; }
};

// A colour argument: only its low four bits are used (63 draws as 15).
inline int colourIndex(int c) {
  return c & 15;
}

// A number as text: a leading blank when it is 0 or more, a minus sign otherwise.
std::string numberText(long v);
