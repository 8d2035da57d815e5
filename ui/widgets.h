// The widgets every screen is built from.
#pragma once
#include <cstdint>
#include <string_view>

void drawPanel(float x1, float y1, float x2, float y2, float bevel, float topColour,
               float bottomColour, float leftColour, float rightColour, float lineColour,
               float faceColour);
void drawButton(float x1, float y1, float x2, float y2, std::string_view caption, int16_t captionX);
void drawButtonPressed(float x1, float y1, float x2, float y2, std::string_view caption,
                       int16_t captionX);
void wipeScreen(int colour);
void drawTitleLettering(std::string_view text, int16_t scaleX, int16_t scaleY, int16_t x, int16_t y,
                        int16_t colour, int16_t gap, int16_t maskColour, int16_t eraseColour);
