// The emulated device's screen size and depth as SAFEBINDER_DEVICE gives
// them ("WxHxBPP", for example 480x640x16 or 240x240x8; 240 x 320 x 16 by
// default), and the heights of its title bar and menu bar. One parser for
// every reader: the device layer and the install-hook library, which links
// nothing of the program and so takes this header alone.
//
// Header-only, on the Win32 environment call alone. Threads: any.
#pragma once

#include <windows.h>

namespace sb {

struct DeviceScreenInfo {
  int width;
  int height;
  int bpp;
};

constexpr DeviceScreenInfo kDefaultDeviceScreen = {240, 320, 16};
constexpr int kTitleBarHeight = 26;
constexpr int kMenuBarHeight = 26;

namespace device_screen_detail {

// Digits only: no sign, no space, at most six of them.
inline bool ReadNumber(const wchar_t*& p, long* out) {
  if (*p < L'0' || *p > L'9') return false;
  long v = 0;
  while (*p >= L'0' && *p <= L'9') {
    v = v * 10 + (*p - L'0');
    if (v > 100000) return false;
    ++p;
  }
  *out = v;
  return true;
}

inline bool ValidDepth(long bpp) {
  return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

}  // namespace device_screen_detail

// Parses "WxHxBPP" (x or X between the numbers); returns false (and leaves
// *out alone) for anything else or for values outside 64..4096 pixels and
// depths other than 1, 2, 4, 8, 16, 24, 32.
inline bool ParseDeviceScreen(const wchar_t* text, DeviceScreenInfo* out) {
  using device_screen_detail::ReadNumber;
  if (!text) return false;
  const wchar_t* p = text;
  long w = 0, h = 0, bpp = 0;
  if (!ReadNumber(p, &w) || (*p != L'x' && *p != L'X')) return false;
  ++p;
  if (!ReadNumber(p, &h) || (*p != L'x' && *p != L'X')) return false;
  ++p;
  if (!ReadNumber(p, &bpp) || *p != 0) return false;
  if (w < 64 || w > 4096 || h < 64 || h > 4096 || !device_screen_detail::ValidDepth(bpp)) return false;
  *out = {static_cast<int>(w), static_cast<int>(h), static_cast<int>(bpp)};
  return true;
}

// The screen SAFEBINDER_DEVICE names now; the default when it is unset,
// malformed or out of range.
inline DeviceScreenInfo DeviceScreenSetting() {
  DeviceScreenInfo info = kDefaultDeviceScreen;
  wchar_t buf[64];
  const DWORD n = GetEnvironmentVariableW(L"SAFEBINDER_DEVICE", buf, 64);
  if (n > 0 && n < 64) ParseDeviceScreen(buf, &info);
  return info;
}

}  // namespace sb
