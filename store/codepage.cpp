// Windows-1252 in both directions. 0x00..0x7F and 0xA0..0xFF are the same
// numbers in Unicode; 0x80..0x9F hold the typographic characters below. The
// five bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D are unassigned and map to the C1
// controls of the same number, as the platform's own table does.
#include "store/codepage.h"

namespace sb {
namespace {

const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

char16_t Cp1252ToUnicode(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
  return static_cast<char16_t>(b);
}

uint8_t Cp1252FromUnicode(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

std::string ToCp1252(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // one character, one "?"
      out.push_back('?');
      continue;
    }
    out.push_back(static_cast<char>(Cp1252FromUnicode(c)));
  }
  return out;
}

std::u16string FromCp1252(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char b : bytes) out.push_back(Cp1252ToUnicode(static_cast<uint8_t>(b)));
  return out;
}

}  // namespace sb
