/*
 * Converts between UTF-8 and UTF-16, quotes text for JSON, makes text fit to print, and parses
 * unsigned numbers. Decoding from UTF-8 is strict and can fail, while the way out cannot:
 * ForEachCodePoint pairs surrogates and flags lone ones, and each caller decides what a lone one
 * becomes.
 */
#include "cli/text.h"

#include <cstdio>

namespace sb {
namespace cli {
namespace {

// Expects a code point up to 0x10FFFF and does not look for surrogates; callers replace or escape
// lone ones first.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Walks UTF-16 code points; `lone` is set for an unpaired surrogate.
template <class F>
void ForEachCodePoint(std::u16string_view in, F f) {
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    // The bound is tested before the next unit is read, so a high surrogate at the very end is
    // passed on as lone.
    if (IsHigh(c) && i + 1 < in.size() && IsLow(in[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
                    (static_cast<uint32_t>(in[i + 1]) - 0xDC00);
      f(cp, false);
      ++i;
    } else {
      f(static_cast<uint32_t>(c), IsHigh(c) || IsLow(c));
    }
  }
}

}  // namespace

// Any malformed sequence fails the whole text and leaves the output empty, never half converted.
bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
  out->clear();
  // Enough for any input: one to three bytes become one unit, and four bytes become two.
  out->reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    uint8_t b = static_cast<uint8_t>(in[i]);
    uint32_t cp;
    size_t extra;
    uint32_t min;
    if (b < 0x80) {
      cp = b; extra = 0; min = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F; extra = 1; min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F; extra = 2; min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07; extra = 3; min = 0x10000;
    } else {
      out->clear();
      return false;
    }
    // i + extra is the index of the sequence's last byte, so this refuses a sequence cut off by
    // the end of the text.
    if (i + extra >= in.size()) {
      out->clear();
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      uint8_t c = static_cast<uint8_t>(in[i + k]);
      if ((c & 0xC0) != 0x80) {
        out->clear();
        return false;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum refuses overlong forms: C1 81 decodes to 0x41, which is below 0x80. Encoded
    // surrogates and values past the Unicode range fail too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out->clear();
      return false;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string& in) {
  std::string out;
  out.reserve(in.size());
  ForEachCodePoint(in, [&](uint32_t cp, bool lone) { AppendUtf8(&out, lone ? 0xFFFD : cp); });
  return out;
}

std::string JsonString(const std::u16string& text) {
  std::string out = "\"";
  ForEachCodePoint(text, [&](uint32_t cp, bool lone) {
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp < 0x20 || cp == 0x7F || lone) {
      // Six characters and the terminator fit, because only control characters and lone surrogates
      // get here, all of at most four hex digits.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    } else {
      AppendUtf8(&out, cp);
    }
  });
  out += "\"";
  return out;
}

std::string JsonString(const std::string& utf8) {
  std::u16string wide;
  // The failed conversion leaves wide empty, so the fallback starts afresh; a byte E9 becomes
  // U+00E9.
  if (!Utf8ToUtf16(utf8, &wide)) {
    // Bytes that are not UTF-8 (a host path, say) still give valid JSON.
    for (char c : utf8) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  }
  return JsonString(wide);
}

std::string PrintableText(const std::u16string& text, bool multiline) {
  std::string out;
  out.reserve(text.size());
  AppendPrintableText(&out, text, multiline);
  return out;
}

// Appends without clearing, so a caller can build a line from several pieces.
void AppendPrintableText(std::string* out, std::u16string_view text, bool multiline) {
  // Plain ASCII, what most names are, goes over as it is.
  size_t plain = 0;
  while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
  if (plain > 0) {
    const size_t at = out->size();
    out->resize(at + plain);
    for (size_t i = 0; i < plain; ++i) (*out)[at + i] = static_cast<char>(text[i]);
    text.remove_prefix(plain);
    if (text.empty()) return;
  }
  bool lastCr = false;
  ForEachCodePoint(text, [&](uint32_t cp, bool lone) {
    bool wasCr = lastCr;
    lastCr = false;
    if (multiline && cp == '\r') {
      out->push_back('\n');
      lastCr = true;
    } else if (multiline && cp == '\n') {
      // The line feed of a CR LF pair is dropped because its CR already gave the line end; two CRs
      // still give two.
      if (!wasCr) out->push_back('\n');
    } else if (multiline && cp == '\t') {
      out->push_back('\t');
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      // Control characters could act on a terminal instead of being shown. Without multiline, tabs
      // and line ends land here as well.
      out->push_back('?');
    } else {
      AppendUtf8(out, lone ? 0xFFFD : cp);
    }
  });
}

// Takes decimal, or hex after 0x, with no sign or spaces; "010" is ten, and a bare "0x" fails. The
// output is untouched on failure.
bool ParseU32(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  uint64_t v = 0;
  size_t i = 0;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    v = v * base + d;
    // Tested after every digit, so v stays within 32 bits before the next multiplication and
    // cannot overflow its 64: 4294967295 passes, 4294967296 fails.
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace cli
}  // namespace sb
