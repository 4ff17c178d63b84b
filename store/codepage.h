// The device's 8-bit code page, Windows-1252, converted with our own table so
// that a password gives the same bytes (and so the same key) on every machine,
// whatever the host's locale. Characters the code page lacks become "?".
//
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <string>

namespace sb {

// One UTF-16 code unit to its byte, or '?' when unmappable. Surrogates are
// unmappable.
uint8_t Cp1252FromUnicode(char16_t c);
char16_t Cp1252ToUnicode(uint8_t b);

// Whole texts. A surrogate pair becomes one "?".
std::string ToCp1252(const std::u16string& text);
std::u16string FromCp1252(const std::string& bytes);

}  // namespace sb
