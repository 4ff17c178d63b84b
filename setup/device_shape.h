// The hook library's own shaping for the device screen.
//
// The library links nothing of the program, so it cannot use the program's
// device layer as a library; it runs in the installer's process, where the
// program's title bar and menu bars do not exist. This piece gives its one
// dialog and its message boxes the device's look with the device layer's
// header-only pieces: the screen size from SAFEBINDER_DEVICE through its
// parser (platform/device_screen_size.h: "WxHxBPP", default 240 x 320, at the
// desktop's top-left corner), the title bar across the top 26 pixels and the
// menu bar across the bottom 26, drawn as the program's are
// (platform/chrome_paint.h).
//
// A full-screen dialog loses its frame and fills the screen between the two
// bars; its title bar (with the title and the OK button, whose tap posts
// WM_COMMAND IDOK to the dialog) and its empty menu bar are pop-ups the
// dialog owns, so they go when it goes. A message box is laid out by the
// program's own layout (platform/message_box_fit.h, header-only): as wide as
// its text and buttons need, the screen's width at most, centred on the
// screen between the bars.
// Threads: the thread that shows the dialog or the box.
#pragma once

#include <windows.h>

#include "platform/device_screen_size.h"

namespace sbsetup {

constexpr int kDeviceBarHeight = sb::kTitleBarHeight;  // the title bar, and the menu bar

SIZE DeviceScreenSize();

// The chrome's window classes (device_title_bar.h, device_menu_bar.h) are
// registered on first use; this unregisters them as the library unloads.
void UnregisterChromeClasses();

// Makes a top-level dialog a full-screen device dialog titled `title`, with
// the OK button and an empty menu bar. False when the chrome cannot be made
// (the dialog is still fitted to the screen).
bool MakeFullScreenDialog(HWND dialog, const wchar_t* title);

// MessageBoxW, fitted to the device screen. Returns the button pressed.
int DeviceMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);

}  // namespace sbsetup
