/*
 * Answers size and depth questions from the emulated device's setting, which is read again at each
 * call. Functions needing both width and height take one DeviceScreenInfo, so the two come from
 * the same reading.
 */
#include "platform/device_screen.h"

namespace sb {

DeviceScreenInfo DeviceScreen() { return DeviceScreenSetting(); }

int DeviceScreenWidth() { return DeviceScreen().width; }
int DeviceScreenHeight() { return DeviceScreen().height; }
int DeviceBitsPerPixel() { return DeviceScreen().bpp; }

RECT DeviceScreenRect() {
  DeviceScreenInfo s = DeviceScreen();
  return RECT{0, 0, s.width, s.height};
}

RECT DeviceWorkArea() {
  DeviceScreenInfo s = DeviceScreen();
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
      // On the default 320-pixel screen this is 294, the same height as DeviceWorkArea.
      return s.height - kTitleBarHeight;
    default:
      return GetSystemMetrics(index);
  }
}

}  // namespace sb
