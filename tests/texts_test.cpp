// Every text the program shows must render with real glyphs from the built-in fonts.
#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/sjis.h"

namespace {

// The program's on-screen texts, as its screens write them (compiled to Shift-JIS).
const char* const kTexts[] = {
    "         先にグラフをかこう！",
    "        おつかれさまでした。　またね！",
    "      先にシミュレーションをしよう！",
    "   考察しよう",
    "  初期微動継続時間       ",
    "  時     刻        ",
    " *** 何かキーを押してください。***",
    " -50Km",
    " 　 震源距離（Km）",
    " やり直し",
    " グラフにしよう",
    " メニュー",
    " 終 了",
    " 終　了",
    " 線の修正",
    " Ｐ波の点",
    " Ｓ波の点",
    "(Km)",
    "-100Km",
    "-150Km",
    "-200Km",
    "-250Km",
    "Km",
    "Ver.2.3  by Q.ZENTO  1995",
    "やり直し",
    "シミュレーション",
    "デバイスが準備されていません(ERR=68)",
    "ファイルが見つかりません(ERR=53)",
    "引数が許される範囲ではありません(ERR=5)",
    "ポトラン",
    "メニューをマウスでクリックしてください。",
    "中   止 （ESC）",
    "大阪",
    "岐阜",
    "松本",
    "会津",
    "石巻",
    "分",
    "時",
    "秒",
    "初期微動継続時間（Ｐ-Ｓ時間）を求めよう。左クリックするとその距離での時間が分かります。",
    "地震がおきるところで，左クリック！",
    "地震が発生しました。津波などに注意してください",
    "地震発生からの経過時間",
    "地震発生時刻",
    "時　　刻 (時：分：秒)",
    "横軸を読む",
    "決定",
    "深いところで地震が発生しました。              ",
    "深さ",
    "現在時刻",
    "直下型の地震が発生しました。                 ",
    "線を入れる",
    "縦軸を読む",
    "訂正",
    "震",
    "源",
    "距",
    "離",
    "震源",
    "震源の深さ",
    "震源距離",
    "震源距離(Km):",
    "－－リアルタイム地震発生シミュレーション（中学校理科）－－",
    "Ｐ",
    "Ｓ",
    "Ｐ波",
    "Ｓ波",
    "Ｐ波、Ｓ波の速度を求めよう。  グラフから（距離÷時間）を計算しよう。右クリックで戻ります。",
    ("Ｐ波が黒い線（点）、Ｓ波が赤い線（点）です。多くの点を通るように線をひこう。右クリックで訂正"
     "。"),
    "Ｐ波到着時刻:",
    "Ｐ波到着時間:時分秒",
    "ＰＳ線消去",
    "Ｓ波到着時刻:",
    "Ｓ波到着時間:時分秒",
    "600",
    "400",
    "200",
    "  0",
    "900",
    "300",
    "0123456789:",
    "########"};

// Counts the set pixels of a glyph bitmap, so 0 means a blank glyph. A half-width glyph takes 16
// bytes (one per row), a full-width one 32 (two per row).
int ink(const uint8_t* glyph, int bytes) {
  int n = 0;
  for (int i = 0; i < bytes; ++i) n += __builtin_popcount(glyph[i]);
  return n;
}

}  // namespace

TEST(Texts, EveryCharacterHasAGlyph) {
  int characters = 0;
  for (const char* text : kTexts) {
    std::string_view s(text);
    // Stepping by character length keeps a trail byte from being read as a character of its own:
    // the second byte of 0x81 0x7C would otherwise pass for an ASCII "|".
    for (size_t i = 0; i < s.size(); i += sjisCharLength(s, i), ++characters) {
      auto b = static_cast<uint8_t>(s[i]);
      if (sjisCharLength(s, i) == 1) {
        const uint8_t* g = halfWidthGlyph(b);
        // ASSERT rather than EXPECT, since ink() would read through the null pointer.
        ASSERT_NE(g, nullptr) << sjisToUtf8(s) << " byte " << int(b);
        // Compares two truth values, so it fails both for a visible character with an empty glyph
        // and for a space that has ink.
        EXPECT_EQ(ink(g, 16) == 0, b == ' ') << sjisToUtf8(s) << " byte " << int(b);
      } else {
        // The casts to unsigned matter where char is signed: a trail byte of 0x80 or more would
        // sign-extend and overwrite the lead byte.
        uint16_t code = b << 8 | static_cast<uint8_t>(s[i + 1]);
        uint16_t jis = sjisToJis(code);
        const uint8_t* g = fullWidthGlyph(jis);
        ASSERT_NE(g, nullptr) << sjisToUtf8(s) << " at " << i;
        EXPECT_EQ(ink(g, 32) == 0, code == 0x8140) << sjisToUtf8(s.substr(i, 2));
      }
    }
  }
  // Keeps the test from passing on an empty or badly cut table. Counts characters, not bytes,
  // repeats included.
  EXPECT_GT(characters, 600);
}

TEST(Texts, CompiledAsWindows31J) {
  // The full-width minus exists only in the Windows mapping of Shift-JIS.
  EXPECT_EQ(std::string_view("－"), "\x81\x7C");
  EXPECT_EQ(sjisToJis(0x817C), 0x215D);
  EXPECT_EQ(sjisToJis(0x8140), 0x2121);  // ideographic blank
  EXPECT_EQ(sjisToJis(0x889F), 0x3021);  // 亜, the first kanji
  // The last code before the lead bytes jump from 0x9F to 0xE0; the next line's code continues at
  // the following JIS row, 0x5E to 0x5F.
  EXPECT_EQ(sjisToJis(0x9FFC), 0x5E7E);
  EXPECT_EQ(sjisToJis(0xE040), 0x5F21);
  // The expected UTF-8 is spelled in bytes because a narrow literal here would be Shift-JIS.
  EXPECT_EQ(sjisToUtf8("地震"), "\xE5\x9C\xB0\xE9\x9C\x87");
}
