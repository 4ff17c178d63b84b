// Pieces the hook library's chrome windows share: GDI owners, the chrome's
// font and colours, and registering a chrome class with the library's
// instance. Internal to setup/.
#pragma once

#include <windows.h>

#include "setup/setup_text.h"

namespace sbsetup {

constexpr COLORREF kTitleBlue = RGB(0, 36, 120);
constexpr COLORREF kTitleText = RGB(255, 255, 255);

// Owns one GDI object.
class GdiObject {
 public:
  explicit GdiObject(HGDIOBJ h = nullptr) : h_(h) {}
  ~GdiObject() { if (h_) DeleteObject(h_); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ get() const { return h_; }

 private:
  HGDIOBJ h_;
};

// Selects an object into a DC for one scope.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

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
