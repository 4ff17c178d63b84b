/*
 * Paints a button from back to front: DrawGlyphButton fills nested rectangles to form the frame
 * and face, draws the text and glyph over them, and inverts the inside last. The glyphs come from
 * Strip, which keeps its image lists in static owners between calls. The text colour and
 * background mode of the caller's device context are put back after use.
 */
#include "cards/glyph_buttons.h"

#include <commctrl.h>

#include "platform/device_screen.h"
#include "res/resource.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {

namespace {

constexpr int kGlyphSize = 17;
constexpr COLORREF kSilver = 0xC0C0C0;
constexpr COLORREF kDarkGrey = 0x404040;
constexpr COLORREF kGreyText = 0x808080;

HIMAGELIST Strip(bool disabled) {
  static ImageListOwner normal, grey;
  ImageListOwner& owner = disabled ? grey : normal;
  // A failed load leaves the owner empty, so the next call tries again.
  if (!owner) {
    UINT id = disabled ? IDB_PICTURE_GLYPHS_DISABLED
                       : (DeviceBitsPerPixel() < 8 ? IDB_PICTURE_GLYPHS_MONO : IDB_PICTURE_GLYPHS);
    owner.reset(ImageList_LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(id), kGlyphSize, 0, RGB(255, 255, 255),
                                     IMAGE_BITMAP, LR_CREATEDIBSECTION));
  }
  return owner.get();
}

void Fill(HDC dc, RECT r, COLORREF colour) {
  BrushOwner brush(CreateSolidBrush(colour));
  FillRect(dc, &r, brush.get());
}

}  // namespace

void DrawGlyphButton(const DRAWITEMSTRUCT* item, int glyph, const wchar_t* text, bool inverted) {
  HDC dc = item->hDC;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool focused = (item->itemState & ODS_FOCUS) != 0;
  RECT r = item->rcItem;
  Fill(dc, r, disabled ? kDarkGrey : 0);
  RECT silver = r;
  // Focus leaves a frame of 2 pixels instead of 1.
  InflateRect(&silver, focused ? -2 : -1, focused ? -2 : -1);
  Fill(dc, silver, kSilver);
  RECT inside = r;
  InflateRect(&inside, -1, -1);
  HIMAGELIST strip = Strip(disabled);
  int glyphX = inside.left + 3;
  if (text && *text) {
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
    // Centres text and glyph together. With an inside width of 60 and a text of 30, f is 6: the
    // text starts at 6 and the glyph at 38.
    const int f = ((inside.right - inside.left) - extent.cx - 18) / 2;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, disabled ? kGreyText : 0);
    ExtTextOutW(dc, inside.left + f, inside.top + 3, 0, nullptr, text, lstrlenW(text), nullptr);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    glyphX = inside.left + f + extent.cx + 2;
  }
  if (strip) ImageList_Draw(strip, glyph, dc, glyphX, inside.top + 3, ILD_TRANSPARENT);
  if (inverted) InvertRect(dc, &inside);
}

}  // namespace sb
