/*
 * Shortens text by measuring ever shorter starts of it on the caller's DC, and draws lines with a
 * pen made for the single call.
 */
#include "cards/draw_helpers.h"

#include <cwchar>

#include "ui/owners.h"

namespace sb {

namespace {

int Width(HDC dc, const wchar_t* text, int length) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text, length, &size);
  return size.cx;
}

}  // namespace

int FitText(const wchar_t* text, HDC dc, HFONT font, int width, bool append, wchar_t* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  if (!text) return 0;
  int length = static_cast<int>(wcsnlen(text, static_cast<size_t>(capacity - 1)));
  wmemcpy(out, text, static_cast<size_t>(length));
  out[length] = 0;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  int result = Width(dc, out, length);
  if (result > width && length > 0) {
    const int dots = append ? Width(dc, L"..", 2) : 0;
    // The full length is already known to be too wide, so the search starts one character shorter.
    int n = length - 1;
    while (n > 1 && Width(dc, out, n) + dots > width) --n;
    if (n < 1) n = 1;
    // Leaves room for both dots and the terminator: with capacity 10 and n 8, n becomes 7, the
    // dots take 7 and 8 and the zero 9.
    if (append && n + 2 >= capacity) n = capacity - 3;
    if (n < 1) n = 1;
    out[n] = 0;
    if (append && n + 2 < capacity) {
      out[n] = L'.';
      out[n + 1] = L'.';
      out[n + 2] = 0;
    }
    result = Width(dc, out, static_cast<int>(wcslen(out)));
  }
  if (font) SelectObject(dc, old);
  return result;
}

void DrawLine(HDC dc, int penStyle, int penWidth, COLORREF colour, int x1, int y1, int x2, int y2) {
  PenOwner pen(CreatePen(penStyle, penWidth, colour));
  if (!pen) return;
  // Declared after the pen, so it is destroyed first and the pen is deselected before its
  // deletion.
  SelectedObject selected(dc, pen.get());
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace sb
