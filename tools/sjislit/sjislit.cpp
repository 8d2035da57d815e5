// sjislit IN OUT: copies a UTF-8 C++ source, writing every non-ASCII character of its ordinary
// narrow string literals as Windows-31J bytes in octal escapes. The copy means to a compiler
// without a Windows-31J execution character set what the source means to GCC with one
// (-fexec-charset=CP932, which converts through the same iconv). Comments, u8, u, U and L
// literals are copied as they are. A non-ASCII character literal or raw string, or a character
// that Windows-31J lacks, is an error: there is no sound rewrite of it here.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Failure {
  std::string what;
};

bool identChar(unsigned char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// The Windows-31J bytes of a run of UTF-8 characters.
std::string toWindows31J(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw Failure{"iconv has no CP932"};
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  int error = errno;
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) {
    throw Failure{error == EILSEQ ? "a character Windows-31J lacks: " + utf8
                                  : "malformed UTF-8: " + utf8};
  }
  out.resize(out.size() - outLeft);
  return out;
}

std::string octal(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "\\%03o", c);
  return text;
}

class Rewriter {
 public:
  explicit Rewriter(const std::string& source) : s_(source) {}

  std::string run() {
    while (i_ < s_.size()) {
      unsigned char c = s_[i_];
      if (c == '/' && peek(1) == '/') {
        copyUntil("\n");
      } else if (c == '/' && peek(1) == '*') {
        copyUntil("*/", 2);
      } else if (identChar(c)) {
        word();
      } else if (c == '"') {
        literal("", '"');
      } else if (c == '\'') {
        literal("", '\'');
      } else if (c == '.' && digit(peek(1))) {
        number();
      } else {
        if (c == '\n') ++line_;
        out_ += static_cast<char>(c);
        ++i_;
      }
    }
    return out_;
  }

  int line() const { return line_; }

 private:
  unsigned char peek(size_t ahead) const {
    return i_ + ahead < s_.size() ? static_cast<unsigned char>(s_[i_ + ahead]) : 0;
  }

  void copy(size_t n) {
    for (size_t k = 0; k < n && i_ < s_.size(); ++k) {
      if (s_[i_] == '\n') ++line_;
      out_ += s_[i_++];
    }
  }

  // Copies up to and including `end` (from `skip` characters on), or to the end of the file.
  void copyUntil(const char* end, size_t skip = 0) {
    size_t at = s_.find(end, i_ + skip);
    copy(at == std::string::npos ? s_.size() - i_ : at + std::char_traits<char>::length(end) - i_);
  }

  // An identifier, a keyword or a pp-number; a literal's encoding prefix when a quote follows.
  void word() {
    if (digit(s_[i_])) {
      number();
      return;
    }
    size_t start = i_;
    while (i_ < s_.size() && identChar(s_[i_])) ++i_;
    std::string name = s_.substr(start, i_ - start);
    unsigned char next = peek(0);
    bool prefix = name == "u8" || name == "u" || name == "U" || name == "L" || name == "R" ||
                  name == "u8R" || name == "uR" || name == "UR" || name == "LR";
    if (prefix && (next == '"' || (next == '\'' && name.back() != 'R'))) {
      literal(name, static_cast<char>(next));
      return;
    }
    out_ += name;
  }

  // A pp-number, so that a digit separator is not taken for a character literal.
  void number() {
    while (i_ < s_.size()) {
      unsigned char c = s_[i_];
      bool exponentSign =
          (c == '+' || c == '-') && i_ > 0 &&
          (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E' || s_[i_ - 1] == 'p' || s_[i_ - 1] == 'P');
      bool separator = c == '\'' && identChar(peek(1));
      if (!identChar(c) && c != '.' && !exponentSign && !separator) break;
      out_ += static_cast<char>(c);
      ++i_;
    }
  }

  void literal(const std::string& prefix, char quote) {
    out_ += prefix;
    bool raw = !prefix.empty() && prefix.back() == 'R';
    bool narrow = prefix.empty() || prefix == "R";
    if (raw) {
      rawString(narrow);
      return;
    }
    int startLine = line_;
    out_ += quote;
    ++i_;
    while (i_ < s_.size() && s_[i_] != quote) {
      unsigned char c = s_[i_];
      if (c == '\n') throw Failure{"unterminated literal from line " + std::to_string(startLine)};
      if (c == '\\') {
        copy(2);
      } else if (c >= 0x80 && narrow) {
        if (quote == '\'') throw Failure{"a non-ASCII character literal"};
        size_t start = i_;
        while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) >= 0x80) ++i_;
        for (unsigned char b : toWindows31J(s_.substr(start, i_ - start))) out_ += octal(b);
      } else {
        copy(1);
      }
    }
    if (i_ >= s_.size())
      throw Failure{"unterminated literal from line " + std::to_string(startLine)};
    copy(1);
  }

  void rawString(bool narrow) {
    size_t open = s_.find('(', i_);
    if (open == std::string::npos) throw Failure{"a raw string without its parenthesis"};
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for ")" + std::string.
    std::string close(1, ')');
    close.append(s_, i_ + 1, open - i_ - 1);
    close += '"';
    size_t end = s_.find(close, open);
    if (end == std::string::npos) throw Failure{"an unterminated raw string"};
    end += close.size();
    if (narrow) {
      for (size_t k = i_; k < end; ++k) {
        if (static_cast<unsigned char>(s_[k]) >= 0x80) throw Failure{"a non-ASCII raw string"};
      }
    }
    copy(end - i_);
  }

  const std::string& s_;
  std::string out_;
  size_t i_ = 0;
  int line_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sjislit IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sjislit: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Rewriter rewriter(source);
  std::string result;
  try {
    result = rewriter.run();
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], rewriter.line(), f.what.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << result;
  out.close();
  if (!out) {
    std::fprintf(stderr, "sjislit: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
