// The one place where the portable code's char16_t text meets Win32's
// wchar_t: on Windows both are 16-bit UTF-16 code units.
#pragma once

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

namespace sb {

inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline wchar_t* W(char16_t* s) { return reinterpret_cast<wchar_t*>(s); }
inline const char16_t* U(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }
inline char16_t* U(wchar_t* s) { return reinterpret_cast<char16_t*>(s); }
inline std::wstring ToW(const std::u16string& s) { return std::wstring(W(s.c_str()), s.size()); }
inline std::u16string ToU(const std::wstring& s) { return std::u16string(U(s.c_str()), s.size()); }

}  // namespace sb
