// The owner-drawn buttons of the picture and sound pages: a black frame
// (dark grey when disabled) around silver, a 17-pixel glyph from the
// library's button strips, an optional text before it, and the chosen
// position shown inverted.
//
// The strips are loaded once, on first use, and kept for the run: bitmap
// 124 (287 on displays of fewer than 8 bits per pixel) and 285 for disabled
// buttons, with white transparent. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

constexpr int kGlyphTile = 10;
constexpr int kGlyphPlay = 11;
constexpr int kGlyphStop = 12;

void DrawGlyphButton(const DRAWITEMSTRUCT* item, int glyph, const wchar_t* text, bool inverted);

}  // namespace sb
