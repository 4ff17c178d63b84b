// The look of the device's bars, for every module that draws them: the
// shell's title bar and menu bars (platform/shell.cpp, platform/menu_bar.cpp)
// and the install-hook library's (setup/device_title_bar.cpp,
// setup/device_menu_bar.cpp), which links nothing of the program and so
// takes this header alone.
//
// The title bar is the device's blue across the top of the screen: the start
// button (a white disc with a blue centre) at the left, the title in white
// beside it, cut with an ellipsis, and the round OK button at the right when
// the window in front has one, drawn filled while a press is on it. A menu
// bar's ground is the device's grey under a darker line along its top. The
// caller owns the fonts and the DC; nothing here keeps state.
//
// Header-only, on gdi32 and user32 alone. Threads: the thread that paints.
#pragma once

#include <windows.h>

#include "platform/device_screen_size.h"
#include "platform/owners.h"

namespace sb {

constexpr COLORREF kTitleBarBlue = RGB(0, 36, 120);
constexpr COLORREF kTitleBarText = RGB(255, 255, 255);
constexpr COLORREF kMenuBarGrey = RGB(214, 211, 206);

// The bars' font: Tahoma, 12 pixels bold for a title and a menu bar's
// buttons, 11 pixels for the rest. The caller owns it.
inline HFONT CreateChromeFont(bool bold) {
  return CreateFontW(bold ? -12 : -11, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                     ANTIALIASED_QUALITY, 0, L"Tahoma");
}

// The OK button of a title bar `width` pixels wide, in the bar's client
// coordinates.
inline RECT TitleBarOkRect(int width) { return RECT{width - 26, 2, width - 4, kTitleBarHeight - 2}; }

// Whether a press at `pt` is on the OK button, a stylus's slack around it.
inline bool InTitleBarOk(int width, POINT pt) {
  RECT ok = TitleBarOkRect(width);
  InflateRect(&ok, 2, 2);
  return PtInRect(&ok, pt) != 0;
}

// Draws the bar over `rc` (its client area) in `dc`.
inline void PaintTitleBarOn(HDC dc, const RECT& rc, const wchar_t* title, HFONT titleFont, HFONT okFont,
                            bool okShown, bool okPressed) {
  {
    BrushOwner blue(CreateSolidBrush(kTitleBarBlue));
    FillRect(dc, &rc, blue.get());
  }
  {
    BrushOwner centre(CreateSolidBrush(RGB(40, 110, 230)));
    SelectedObject pen(dc, GetStockObject(NULL_PEN));
    SelectedObject white(dc, GetStockObject(WHITE_BRUSH));
    Ellipse(dc, 4, 4, 22, 22);
    SelectedObject inner(dc, centre.get());
    Ellipse(dc, 9, 9, 17, 17);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTitleBarText);
  {
    SelectedObject font(dc, titleFont);
    RECT text{26, 0, rc.right - (okShown ? 30 : 4), rc.bottom};
    DrawTextW(dc, title, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  if (!okShown) return;
  RECT ok = TitleBarOkRect(rc.right - rc.left);
  PenOwner ring(CreatePen(PS_SOLID, 2, kTitleBarText));
  BrushOwner fill(CreateSolidBrush(okPressed ? kTitleBarText : kTitleBarBlue));
  {
    SelectedObject pen(dc, ring.get());
    SelectedObject brush(dc, fill.get());
    Ellipse(dc, ok.left, ok.top, ok.right, ok.bottom);
  }
  SetTextColor(dc, okPressed ? kTitleBarBlue : kTitleBarText);
  SelectedObject font(dc, okFont);
  DrawTextW(dc, L"ok", -1, &ok, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
}

// Draws a menu bar's ground over `rc` (its client area) in `dc`; the
// buttons, if any, go on top.
inline void PaintMenuBarGroundOn(HDC dc, const RECT& rc) {
  {
    BrushOwner back(CreateSolidBrush(kMenuBarGrey));
    FillRect(dc, &rc, back.get());
  }
  PenOwner line(CreatePen(PS_SOLID, 1, RGB(132, 130, 132)));
  SelectedObject pen(dc, line.get());
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, rc.right, 0);
}

}  // namespace sb
