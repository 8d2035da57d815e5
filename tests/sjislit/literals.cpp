// The literals sjislit must rewrite, and those it must leave: printed as bytes, the same when
// compiled by GCC with the Windows-31J execution character set and when compiled from sjislit's
// copy with a UTF-8 one. A quote in a comment: "ア' does not start a literal.
#include <cstdio>
#include <string>

namespace {

void show(const char* name, const std::string& bytes) {
  std::printf("%s:", name);
  for (unsigned char c : bytes) std::printf(" %02X", c);
  std::printf("\n");
}

/* A block comment with "ポトラン" and 'a quote */
const char* const kTitle = "ポトラン";

}  // namespace

int main() {
  show("title", kTitle);
  show("ascii", "Ver.2.3  by Q.ZENTO  1995");
  // Characters whose Windows-31J bytes differ from plain Shift-JIS, the NEC row, half-width kana
  show("windows", "－～∥￢①㈱");
  show("half-width kana then digits and hex letters", "ｱ1ｲAｳf");
  show("escapes around text", "\x1b日\tA\101本\\\"語\"");
  show("joined",
       "前"
       "後"
       "　");
  show("blanks", "   考察しよう");
  show("utf-8 stays", reinterpret_cast<const char*>(u8"ポトラン"));
  show("characters", std::string{'\'', '"', '\\', 'A', '\0', 'H'});
  show("digit separators", std::to_string(1'000'000) + "円");
  show("raw ascii", R"x(a"b)c)x");
  show("wide", std::to_string(sizeof(L"ア") + sizeof(u"ア") + sizeof(U"ア")));
  return 0;
}
