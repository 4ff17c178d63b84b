// Owners for Win32 handles: each type releases what it holds when it goes,
// so no path of a function frees a handle by hand.
//
// An owner is movable, not copyable. get() lends the handle; release() gives
// it up without freeing it (for a handle handed to Windows, such as a menu
// attached to a window); reset() frees the old handle and takes a new one.
// GdiObject<T> owns any GDI object (brushes, pens, fonts, bitmaps,
// regions); the others own their own kind, SocketOwner a Winsock socket. SelectedObject puts an object into
// a DC for one scope and puts the old one back; WindowDc, PaintDc and
// GlobalLocked pair GetDC, BeginPaint and GlobalLock with their ends. Threads: any thread may own
// a handle, but GDI and USER handles stay on the thread that uses them.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <utility>

namespace sb {

// The generic owner: Traits gives the handle type, the empty value and Free.
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : h_(h) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::Empty(); }
  Handle release() { return std::exchange(h_, Traits::Empty()); }
  void reset(Handle h = Traits::Empty()) {
    Handle old = std::exchange(h_, h);
    if (old != Traits::Empty() && old != h) Traits::Free(old);
  }

 private:
  Handle h_ = Traits::Empty();
};

namespace owner_traits {

template <typename T>
struct Gdi {
  using Handle = T;
  static T Empty() { return nullptr; }
  static void Free(T h) { DeleteObject(h); }
};
struct Menu {
  using Handle = HMENU;
  static HMENU Empty() { return nullptr; }
  static void Free(HMENU h) { DestroyMenu(h); }
};
struct ImageList {
  using Handle = HIMAGELIST;
  static HIMAGELIST Empty() { return nullptr; }
  static void Free(HIMAGELIST h) { ImageList_Destroy(h); }
};
struct RegKey {
  using Handle = HKEY;
  static HKEY Empty() { return nullptr; }
  static void Free(HKEY h) { RegCloseKey(h); }
};
// Kernel handles: threads, events, mutexes, files. Both null and
// INVALID_HANDLE_VALUE mean none; callers store only valid handles.
struct Kernel {
  using Handle = HANDLE;
  static HANDLE Empty() { return nullptr; }
  static void Free(HANDLE h) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
struct Module {
  using Handle = HMODULE;
  static HMODULE Empty() { return nullptr; }
  static void Free(HMODULE h) { FreeLibrary(h); }
};
struct Hook {
  using Handle = HHOOK;
  static HHOOK Empty() { return nullptr; }
  static void Free(HHOOK h) { UnhookWindowsHookEx(h); }
};
struct MemoryDc {
  using Handle = HDC;
  static HDC Empty() { return nullptr; }
  static void Free(HDC h) { DeleteDC(h); }
};
struct GlobalMemory {
  using Handle = HGLOBAL;
  static HGLOBAL Empty() { return nullptr; }
  static void Free(HGLOBAL h) { GlobalFree(h); }
};
struct Icon {
  using Handle = HICON;
  static HICON Empty() { return nullptr; }
  static void Free(HICON h) { DestroyIcon(h); }
};
struct Socket {
  using Handle = SOCKET;
  static SOCKET Empty() { return INVALID_SOCKET; }
  static void Free(SOCKET s) { closesocket(s); }
};
struct Window {
  using Handle = HWND;
  static HWND Empty() { return nullptr; }
  static void Free(HWND h) {
    if (IsWindow(h)) DestroyWindow(h);
  }
};

}  // namespace owner_traits

template <typename T>
using GdiObject = UniqueHandle<owner_traits::Gdi<T>>;
using BrushOwner = GdiObject<HBRUSH>;
using PenOwner = GdiObject<HPEN>;
using FontOwner = GdiObject<HFONT>;
using BitmapOwner = GdiObject<HBITMAP>;
using RegionOwner = GdiObject<HRGN>;
using MenuOwner = UniqueHandle<owner_traits::Menu>;
using ImageListOwner = UniqueHandle<owner_traits::ImageList>;
using RegKeyOwner = UniqueHandle<owner_traits::RegKey>;
using HandleOwner = UniqueHandle<owner_traits::Kernel>;
using ModuleOwner = UniqueHandle<owner_traits::Module>;
using HookOwner = UniqueHandle<owner_traits::Hook>;
using MemoryDcOwner = UniqueHandle<owner_traits::MemoryDc>;  // from CreateCompatibleDC
using IconOwner = UniqueHandle<owner_traits::Icon>;
using GlobalMemoryOwner = UniqueHandle<owner_traits::GlobalMemory>;  // release() once the clipboard takes it
using WindowOwner = UniqueHandle<owner_traits::Window>;
using SocketOwner = UniqueHandle<owner_traits::Socket>;  // a Winsock socket (ws2_32)

// A DC from GetDC, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// BeginPaint and EndPaint for one WM_PAINT.
class PaintDc {
 public:
  explicit PaintDc(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
  ~PaintDc() { EndPaint(hwnd_, &ps_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC get() const { return dc_; }
  const PAINTSTRUCT& paint() const { return ps_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_ = {};
  HDC dc_;
};

// GlobalLock for one scope; get() is null when the memory cannot be locked.
class GlobalLocked {
 public:
  explicit GlobalLocked(HGLOBAL memory) : memory_(memory), p_(memory ? GlobalLock(memory) : nullptr) {}
  ~GlobalLocked() {
    if (p_) GlobalUnlock(memory_);
  }
  GlobalLocked(const GlobalLocked&) = delete;
  GlobalLocked& operator=(const GlobalLocked&) = delete;
  void* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  HGLOBAL memory_;
  void* p_;
};

// Selects `object` into `dc` for this scope; the old object goes back in
// before the owner of `object` may delete it.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (old_) SelectObject(dc_, old_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The clipboard opened for this scope, closed when it ends. Another program
// may hold it for a moment, so the open is tried `attempts` times, 20 ms
// apart; ok() says whether it opened.
class ClipboardOpen {
 public:
  explicit ClipboardOpen(HWND owner = nullptr, int attempts = 10) {
    for (int i = 0; i < attempts && !open_; ++i) {
      if (i > 0) Sleep(20);
      open_ = OpenClipboard(owner) != FALSE;
    }
  }
  ~ClipboardOpen() {
    if (open_) CloseClipboard();
  }
  ClipboardOpen(const ClipboardOpen&) = delete;
  ClipboardOpen& operator=(const ClipboardOpen&) = delete;
  bool ok() const { return open_; }

 private:
  bool open_ = false;
};

}  // namespace sb
