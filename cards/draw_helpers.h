// Two drawing helpers of the card screens (the main window uses them too):
// fitting a text to a width with ".." and drawing one straight line.
// Nothing here keeps a GDI object: what is selected is put back, the pen is
// made and deleted within the call. Threads: any thread with the DC.
#pragma once

#include <windows.h>

namespace sb {

// Copies `text` into out[capacity] and, when it is wider than `width` pixels
// (measured with `font` selected, or the DC's font when null), cuts it to
// the longest start that fits together with ".." (when `append` is set) and
// appends "..". At least one character stays. Returns the result's width.
int FitText(const wchar_t* text, HDC dc, HFONT font, int width, bool append, wchar_t* out, int capacity);

// One line from (x1, y1) to (x2, y2) with a pen of that style, width and colour.
void DrawLine(HDC dc, int penStyle, int penWidth, COLORREF colour, int x1, int y1, int x2, int y2);

}  // namespace sb
