// The emulated device's screen: its size and colour depth, and the fixed
// places of the shell's chrome on it.
//
// The program takes its screen metrics and display depth from here, never from
// the desktop. The default device is 240 x 320 at 16 bits per pixel; the
// environment variable SAFEBINDER_DEVICE=WxHxBPP (for example 480x640x16 or
// 240x240x8) picks another one, read afresh at every call so a test may change
// it. A malformed or out-of-range value gives the default. The device screen
// sits at the desktop's top-left corner: its top 26 pixels are the title bar,
// its bottom 26 pixels the menu bar. Threads: any.
#pragma once

#include <windows.h>

// DeviceScreenInfo, ParseDeviceScreen and the bars' heights.
#include "platform/device_screen_size.h"

namespace sb {

DeviceScreenInfo DeviceScreen();
int DeviceScreenWidth();
int DeviceScreenHeight();
int DeviceBitsPerPixel();

// The whole device screen in desktop coordinates: (0, 0, width, height).
RECT DeviceScreenRect();

// The device's work area (what SPI_GETWORKAREA gives on the device): the
// screen below the title bar, menu-bar strip included.
RECT DeviceWorkArea();

// The device's stand-in for GetSystemMetrics: SM_CXSCREEN, SM_CYSCREEN,
// SM_CXFULLSCREEN and SM_CYFULLSCREEN come from the device screen; every
// other index is passed to the desktop.
int DeviceSystemMetrics(int index);

}  // namespace sb
