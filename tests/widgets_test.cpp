#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/backend.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pauses.h"
#include "tests/test_support.h"
#include "ui/graphic_text.h"

class WidgetsTest : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    setScreen(3, 0, 0);
    clearScreen();
  }
};

TEST_F(WidgetsTest, GraphicTextPaintsWholeCells) {
  fillBox(0, 0, 639, 399, 5);
  GraphicText(90, 250, "AB", 0, 3);
  // Two 8x16 cells, x 90-105, y 250-265, only glyph and background colours.
  EXPECT_EQ(countColour(90, 250, 105, 265, 0) + countColour(90, 250, 105, 265, 3), 16 * 16);
  EXPECT_EQ(countColour(0, 0, 639, 399, 5), 640 * 400 - 256);
  const uint8_t* a = halfWidthGlyph('A');
  for (int r = 0; r < 16; ++r) {
    for (int b = 0; b < 8; ++b) {
      EXPECT_EQ(pixelAt(90 + b, 250 + r), (a[r] & (0x80 >> b)) ? 0 : 3);
    }
  }
}

TEST_F(WidgetsTest, GraphicTextAdvancesByCharacterWidth) {
  fillBox(0, 0, 639, 399, 5);
  GraphicText(10, 10, "距(Km)", 0, 63);  // background 63 paints colour 15
  EXPECT_EQ(countColour(0, 0, 639, 399, 5), 640 * 400 - (16 + 4 * 8) * 16);
  EXPECT_EQ(pixelAt(57, 10), 15);
  EXPECT_EQ(pixelAt(58, 10), 5);
  const uint8_t* g = fullWidthGlyph(0x3577);  // 距
  ASSERT_NE(g, nullptr);
}

TEST_F(WidgetsTest, GraphicTextUsesScreenPositionsAndClipsToTheViewport) {
  setViewport(50, 201, 639, 399, false);
  GraphicText(40, 195, "AA", 7, 4);
  EXPECT_EQ(pixelAt(45, 205), 0);  // left of the rectangle: clipped
  EXPECT_EQ(pixelAt(52, 200), 0);  // above it
  EXPECT_NE(pixelAt(52, 205), 0);  // inside: drawn at the screen position
}

TEST_F(WidgetsTest, GraphicTextRejectsControlCharacters) {
  for (const char* bad : {"\x01", "\x80", "\xFE", "\xFF"}) {
    try {
      GraphicText(0, 0, bad, 0, 7);
      ADD_FAILURE() << "no stop";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 5);
    }
  }
}

TEST_F(WidgetsTest, InvertPlaneLineTwiceRestores) {
  fillBox(0, 0, 639, 399, 7);
  for (int plane : {0, 1, 2}) invertPlaneLine(10, 10, 200, 90, plane, -1);
  EXPECT_EQ(pixelAt(10, 10), 0);
  EXPECT_EQ(pixelAt(200, 90), 0);
  setViewport(300, 300, 310, 310, true);  // the viewport does not apply
  for (int plane : {0, 1, 2}) invertPlaneLine(10, 10, 200, 90, plane, -1);
  EXPECT_EQ(countColour(0, 0, 639, 399, 7), 640 * 400);
}

TEST_F(WidgetsTest, ButtonPressedAndRaisedLooks) {
  fillBox(0, 0, 639, 399, 3);
  drawButton(60, 330, 200, 370, "ABC", 65);
  EXPECT_EQ(pixelAt(130, 332), 7);   // top bevel white
  EXPECT_EQ(pixelAt(130, 368), 8);   // bottom bevel grey
  EXPECT_EQ(pixelAt(62, 350), 7);    // left white
  EXPECT_EQ(pixelAt(198, 350), 8);   // right grey
  EXPECT_EQ(pixelAt(130, 345), 15);  // face light grey
  EXPECT_EQ(pixelAt(130, 371), 7);   // white line under and right of the button
  EXPECT_EQ(pixelAt(201, 350), 7);
  std::vector<uint8_t> raised(machine.pages[0], machine.pages[0] + sizeof machine.pages[0]);
  drawButtonPressed(60, 330, 200, 370, "ABC", 65);
  EXPECT_EQ(pixelAt(130, 332), 8);
  EXPECT_EQ(pixelAt(130, 368), 7);
  EXPECT_EQ(pixelAt(62, 350), 8);
  EXPECT_EQ(pixelAt(198, 350), 7);
  EXPECT_EQ(pixelAt(130, 345), 15);  // the centre pixel is light grey: the face stays
  drawButton(60, 330, 200, 370, "ABC", 65);
  EXPECT_EQ(std::memcmp(raised.data(), machine.pages[0], raised.size()), 0);
}

TEST_F(WidgetsTest, PressedFaceFillGreysOnlyTheCaptionStrokeUnderItsCentre) {
  fillBox(0, 0, 639, 399, 3);
  // Put the stroke of "|" on the button's centre (130, 350); the caption row starts at 342.
  const uint8_t* bar = halfWidthGlyph('|');
  int column = 0;
  while (column < 8 && !(bar[8] & (0x80 >> column))) ++column;
  ASSERT_LT(column, 8);
  drawButton(60, 330, 200, 370, "|", static_cast<int16_t>(130 - column));
  ASSERT_EQ(pixelAt(130, 350), 0);
  // The pressed look's panel fills from the centre: only the enclosed stroke turns grey.
  drawPanel(60, 330, 200, 370, 5, 8, 7, 8, 7, 63, 8);
  EXPECT_EQ(pixelAt(130, 350), 8);
  EXPECT_EQ(pixelAt(100, 350), 15);
  EXPECT_EQ(countColour(66, 336, 194, 364, 0), 0);
  // The full pressed look then writes the caption back in black.
  drawButtonPressed(60, 330, 200, 370, "|", static_cast<int16_t>(130 - column));
  EXPECT_EQ(pixelAt(130, 350), 0);
}

TEST_F(WidgetsTest, ButtonHitIncludesTheEdgesAndNeedsTheLeftButton) {
  const Button b{245, 269, 319, 314, "AB", 250};
  const struct {
    int x, y, left;
    bool hit;
  } cases[] = {{245, 269, -1, true},  {319, 314, -1, true},  {245, 314, -1, true},
               {280, 290, -1, true},  {280, 290, 0, false},  {244, 290, -1, false},
               {320, 290, -1, false}, {280, 268, -1, false}, {280, 315, -1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(buttonHit(b, c.x, c.y, c.left), c.hit) << c.x << "," << c.y << " " << c.left;
  }
}

TEST_F(WidgetsTest, AButtonIsAcknowledgedHiddenPressedHeldThenRaised) {
  const Button b{60, 330, 200, 370, "ABC", 65};
  for (int pressedMs : {kButtonPressMs, kDecidePressedMs}) {
    SCOPED_TRACE(pressedMs);
    // The look at the start of the pause, and the screen once raised again.
    useScript("wait 1\nsnap pressed.png\nwait 100000\n");
    fillBox(0, 0, 639, 399, 3);
    drawButton(b);
    std::vector<uint8_t> raised(machine.pages[0], machine.pages[0] + sizeof machine.pages[0]);
    drawButtonPressed(b);
    std::vector<uint8_t> pressed(machine.pages[0], machine.pages[0] + sizeof machine.pages[0]);
    drawButton(b);
    mouseReset();
    mouseShow();
    int64_t before = backend().now();
    acknowledgeButton(b, pressedMs);
    EXPECT_EQ(backend().now() - before, pressedMs * 1000);
    EXPECT_FALSE(mouseCursorVisible());
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0], pressed);
    EXPECT_EQ(std::memcmp(raised.data(), machine.pages[0], raised.size()), 0);
    // Pressed only: the look stays pressed for the action that follows.
    pressButton(b, pressedMs);
    EXPECT_EQ(std::memcmp(pressed.data(), machine.pages[0], pressed.size()), 0);
  }
}

TEST_F(WidgetsTest, WipeCoversEveryPixelAndBlanksText) {
  printText("X", false);
  int64_t before = backend().now();
  wipeScreen(7);
  EXPECT_EQ(countColour(0, 0, 639, 399, 7), 640 * 400);
  EXPECT_EQ(machine.text[0][0].kind, TextCell::kBlank);
  EXPECT_EQ(backend().now() - before, 21 * 24000);
}

TEST_F(WidgetsTest, TitleLetteringMagnifiesGlyphsAndLeavesItsMask) {
  fillBox(0, 0, 639, 399, 6);
  drawTitleLettering("I", 2, 3, 100, 100, 1, 2, 3, 6);
  // Single-byte text: 8-pixel glyphs. Every set glyph pixel becomes a 3 x 4 square.
  const uint8_t* g = halfWidthGlyph('I');
  for (int r = 0; r < 16; ++r) {
    for (int b = 0; b < 8; ++b) {
      if (g[r] & (0x80 >> b)) {
        EXPECT_EQ(pixelAt(100 + 2 * b + 1, 100 + 3 * r + 1), 1);
      }
    }
  }
  EXPECT_EQ(countColour(117, 100, 639, 399, 1), 0);  // nothing right of 8 x 2 + 1 pixels
  EXPECT_EQ(machine.textAttribute, 3);
  EXPECT_EQ(machine.text[22][0].code, ' ');
  EXPECT_EQ(machine.text[22][1].code, 0x87);
  EXPECT_EQ(machine.text[22][2].code, 0x87);
  EXPECT_EQ(countColour(0, 352, 15, 367, 6), 16 * 16);  // scratch area erased
}
