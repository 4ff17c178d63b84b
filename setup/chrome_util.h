// Registering a chrome class with the hook library's instance, shared by its
// title bar and menu bar; how they look comes from platform/chrome_paint.h.
// Internal to setup/.
#pragma once

#include <windows.h>

#include "setup/setup_text.h"

namespace sbsetup {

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
