// Pieces the hook library's chrome windows share: GDI owners (the program's
// own, header-only), the chrome's font, and registering a chrome class with
// the library's instance. Internal to setup/.
#pragma once

#include <windows.h>

#include "platform/owners.h"
#include "setup/setup_text.h"

namespace sbsetup {

using GdiObject = sb::GdiObject<HGDIOBJ>;
using Selected = sb::SelectedObject;

inline HFONT TahomaFont(int height, int weight) {
  return CreateFontW(-height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, L"Tahoma");
}

// A bar of the chrome: a pop-up across the screen that the window it serves
// owns, never activated. Registers the class on first use.
inline HWND CreateChromeBar(const wchar_t* cls, WNDPROC proc, const wchar_t* text, HWND owner, int y, int width,
                            int height) {
  HINSTANCE inst = LibraryInstance();
  WNDCLASSW wc{};
  if (!GetClassInfoW(inst, cls, &wc)) {
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = cls;
    if (!RegisterClassW(&wc)) return nullptr;
  }
  return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, cls, text, WS_POPUP | WS_VISIBLE, 0, y, width, height,
                         owner, nullptr, inst, nullptr);
}

}  // namespace sbsetup
