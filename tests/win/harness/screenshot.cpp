// Pixels of the device screen, PNG files of it, and the listener that saves
// one for every failing test.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include "platform/device_screen.h"
#include "platform/shell.h"
#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace uitest {
namespace {

// Returning TRUE keeps the enumeration going after a hidden window has been left out; such a
// window has nothing on the screen to copy.
BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM lParam) {
  if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

// Builds the device screen from this thread's own visible top-level windows,
// bottom of the z-order first, each copied from its own surface. Other
// processes share the desktop under parallel tests, so reading the desktop
// itself could show their windows. Returns a 32-bit top-down DIB section, or
// null on failure.
HBITMAP CaptureBitmap(int* w, int* h, uint32_t** bits) {
  *w = DeviceScreenWidth();
  *h = DeviceScreenHeight();
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = *w;
  // The negative height makes the rows run from the top down, so pixel (x, y) is found at bits[y *
  // w + x]. CaptureDeviceScreen and DevicePixel depend on that order.
  bi.bmiHeader.biHeight = -*h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* pv = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pv, nullptr, 0);
  if (!bmp) return nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, *w, *h};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), CollectVisible, reinterpret_cast<LPARAM>(&windows));
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    RECT r;
    if (!GetWindowRect(*it, &r)) continue;
    HDC src = GetWindowDC(*it);
    if (!src) continue;
    // The window rectangle is in screen coordinates and a window DC starts at the window's own top
    // left corner, frame included, so the copy lands where the window stands. What hangs over the
    // screen's edge is clipped by the bitmap.
    BitBlt(mem, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, SRCCOPY);
    ReleaseDC(*it, src);
  }
  // The bitmap has to leave the DC before the DC is deleted. It then belongs to the caller, who
  // frees it with DeleteObject; the bits pointer dies with it.
  SelectObject(mem, old);
  DeleteDC(mem);
  // GDI may still hold drawing in a batch, and the callers read the bits directly, so the batch is
  // finished first.
  GdiFlush();
  *bits = static_cast<uint32_t*>(pv);
  return bmp;
}

bool PngEncoder(CLSID* clsid) {
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  // The size covers the codec entries and also the strings they point to, so it is more than count
  // entries; hence a byte buffer that must outlive the loop below.
  std::vector<uint8_t> buf(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
  if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i)
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  return false;
}

std::wstring Widen(const char* s) {
  std::wstring out;
  // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would be
  // widened to 0xFFE9.
  for (; *s; ++s) out += static_cast<wchar_t>(static_cast<unsigned char>(*s));
  return out;
}

std::wstring SafeFileName(std::wstring name) {
  for (auto& c : name)
    if (wcschr(L"\\/:*?\"<>|", c) || c < 32) c = L'_';
  return name;
}

class ScreenshotOnFailure : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    std::wstring dir;
    wchar_t env[MAX_PATH];
    // The result is 0 when the variable is unset and the needed size, not below MAX_PATH, when the
    // value does not fit. Both cases fall back to the folder "screenshots" under the working
    // folder.
    DWORD n = GetEnvironmentVariableW(L"SAFEBINDER_SCREENSHOT_DIR", env, MAX_PATH);
    dir = (n > 0 && n < MAX_PATH) ? std::wstring(env, n) : std::wstring(L"screenshots");
    CreateDirectoryW(dir.c_str(), nullptr);
    // A test named Suite/0 in a parameterised suite would otherwise name a subfolder; the slash
    // becomes an underscore, as in Suite_0.Name.png.
    std::wstring path =
        dir + L"\\" + SafeFileName(Widen(info.test_suite_name()) + L"." + Widen(info.name())) + L".png";
    if (SaveDeviceScreenPng(path))
      printf("screenshot: %ls\r\n", path.c_str());
  }
};

}  // namespace

std::vector<uint32_t> CaptureDeviceScreen(int* width, int* height) {
  uint32_t* bits = nullptr;
  int w = 0, h = 0;
  HBITMAP bmp = CaptureBitmap(&w, &h, &bits);
  std::vector<uint32_t> out;
  if (bmp && bits) {
    out.assign(bits, bits + static_cast<size_t>(w) * h);
    // The top byte of a BI_RGB pixel is undefined, so it is cleared to let callers compare whole
    // values.
    for (auto& p : out) p &= 0x00FFFFFF;
  }
  if (bmp) DeleteObject(bmp);
  if (width) *width = bmp ? w : 0;
  if (height) *height = bmp ? h : 0;
  return out;
}

COLORREF DevicePixel(int x, int y) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = CaptureDeviceScreen(&w, &h);
  // A failed capture reports a size of 0 by 0, so this check also keeps the empty vector from
  // being indexed.
  if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
  uint32_t p = px[static_cast<size_t>(y) * w + x];
  // The pixel has red in bits 16 to 23 and a COLORREF has it in the lowest byte: 0x00FF8000 comes
  // back as 0x000080FF.
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool SaveDeviceScreenPng(const std::wstring& path) {
  ShellRefreshChrome();
  PumpPending();
  static ULONG_PTR token = 0;
  if (!token) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  }
  CLSID png;
  if (!PngEncoder(&png)) return false;
  int w = 0, h = 0;
  uint32_t* bits = nullptr;
  HBITMAP bmp = CaptureBitmap(&w, &h, &bits);
  if (!bmp || !bits) {
    if (bmp) DeleteObject(bmp);
    return false;
  }
  bool ok;
  {
    // This Bitmap uses the given bits without copying them, so the inner scope ends it before
    // DeleteObject frees them. Rows of 32-bit pixels need no padding, which makes w * 4 the right
    // stride.
    Gdiplus::Bitmap image(w, h, w * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(bits));
    ok = image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
  }
  DeleteObject(bmp);
  return ok;
}

}  // namespace uitest
}  // namespace sb

// Linked into every harness user (the library asks the linker to keep it).
extern "C" {
// The initialiser runs before main, so the listener is in place when the first test starts.
// GoogleTest takes ownership of the appended listener and deletes it.
int sb_uiharness_anchor = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new sb::uitest::ScreenshotOnFailure);
  return 1;
}();
}
