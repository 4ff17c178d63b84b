/*
 * Reads the emulated screen from the environment and derives the sizes, rectangles and metrics
 * from it. DeviceScreen starts from the default and lets ParseDeviceScreen overwrite it only when
 * the whole text is valid. The environment is read at each call, so code that needs a matching
 * width and height should take both from one DeviceScreen result.
 */
#include "platform/device_screen.h"

#include <cwchar>

namespace sb {
namespace {

constexpr DeviceScreenInfo kDefaultScreen = {240, 320, 16};

bool ReadNumber(const wchar_t*& p, long* out) {
  if (*p < L'0' || *p > L'9') return false;
  long v = 0;
  while (*p >= L'0' && *p <= L'9') {
    v = v * 10 + (*p - L'0');
    // Checked after every digit, so v cannot overflow: at most 100000 goes into the next step,
    // which gives 1000009 at the highest.
    if (v > 100000) return false;
    ++p;
  }
  *out = v;
  return true;
}

bool ValidDepth(long bpp) {
  return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

}  // namespace

bool ParseDeviceScreen(const wchar_t* text, DeviceScreenInfo* out) {
  if (!text) return false;
  const wchar_t* p = text;
  long w = 0, h = 0, bpp = 0;
  if (!ReadNumber(p, &w) || (*p != L'x' && *p != L'X')) return false;
  ++p;
  if (!ReadNumber(p, &h) || (*p != L'x' && *p != L'X')) return false;
  ++p;
  if (!ReadNumber(p, &bpp) || *p != 0) return false;
  if (w < 64 || w > 4096 || h < 64 || h > 4096 || !ValidDepth(bpp)) return false;
  *out = {static_cast<int>(w), static_cast<int>(h), static_cast<int>(bpp)};
  return true;
}

DeviceScreenInfo DeviceScreen() {
  DeviceScreenInfo info = kDefaultScreen;
  wchar_t buf[64];
  DWORD n = GetEnvironmentVariableW(L"SAFEBINDER_DEVICE", buf, 64);
  if (n > 0 && n < 64) ParseDeviceScreen(buf, &info);
  return info;
}

int DeviceScreenWidth() { return DeviceScreen().width; }
int DeviceScreenHeight() { return DeviceScreen().height; }
int DeviceBitsPerPixel() { return DeviceScreen().bpp; }

RECT DeviceScreenRect() {
  DeviceScreenInfo s = DeviceScreen();
  return RECT{0, 0, s.width, s.height};
}

RECT DeviceWorkArea() {
  DeviceScreenInfo s = DeviceScreen();
  // On the default screen this is (0, 26, 240, 320).
  return RECT{0, kTitleBarHeight, s.width, s.height};
}

int DeviceSystemMetrics(int index) {
  DeviceScreenInfo s = DeviceScreen();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return s.width;
    case SM_CYSCREEN:
      return s.height;
    case SM_CYFULLSCREEN:
      // 320 - 26 = 294 on the default screen; the menu-bar strip is not taken off.
      return s.height - kTitleBarHeight;
    default:
      return GetSystemMetrics(index);
  }
}

}  // namespace sb
