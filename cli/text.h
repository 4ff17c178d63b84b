// Text for the command line: UTF-8 (arguments, standard streams) to and from
// the store's UTF-16, JSON string escaping, and text made safe to print on a
// terminal (a card name could otherwise carry escape sequences).
//
// Nothing here allocates secrets; callers that convert passwords use the
// Password type of cli/password.h instead. Threads: any; no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sb {
namespace cli {

// Strict UTF-8 to UTF-16: false (and `out` cleared) for malformed input,
// overlong forms, surrogates encoded in UTF-8 and code points past U+10FFFF.
bool Utf8ToUtf16(const std::string& in, std::u16string* out);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& in);

// The text as a JSON string literal, quotes included: '"' and '\\' escaped,
// every control character (U+0000..U+001F, U+007F) as \uXXXX, a lone
// surrogate as \uXXXX, the rest as UTF-8.
std::string JsonString(const std::u16string& text);
std::string JsonString(const std::string& utf8);

// The text as UTF-8 for a terminal: control characters become '?', except
// line ends and tabs when `multiline` (CR LF and lone CR become LF).
std::string PrintableText(const std::u16string& text, bool multiline = false);
// The same appended to `out`, for output made in one buffer.
void AppendPrintableText(std::string* out, std::u16string_view text, bool multiline = false);

// Decimal (or 0x-prefixed hexadecimal) u32 with nothing else around it.
bool ParseU32(const std::string& text, uint32_t* out);

}  // namespace cli
}  // namespace sb
