/*
 * Reshapes an existing dialog to fill the screen between two bars, and fits message boxes to the
 * same screen. The bars are created with the dialog as owner, from classes that CreateChromeBar
 * registers when needed. UnregisterChromeClasses has to wait until the bars are gone, because a
 * class with a live window cannot be unregistered.
 */
#include "setup/device_shape.h"

#include "platform/device_screen_size.h"
#include "platform/message_box_fit.h"
#include "setup/chrome_util.h"
#include "setup/device_menu_bar.h"
#include "setup/device_title_bar.h"

namespace sbsetup {

SIZE DeviceScreenSize() {
  const sb::DeviceScreenInfo screen = sb::DeviceScreenSetting();
  return SIZE{screen.width, screen.height};
}

void UnregisterChromeClasses() {
  UnregisterClassW(kSetupTitleBarClass, LibraryInstance());
  UnregisterClassW(kSetupMenuBarClass, LibraryInstance());
}

bool MakeFullScreenDialog(HWND dialog, const wchar_t* title) {
  if (!IsWindow(dialog)) return false;
  // The device draws a full-screen dialog's caption in its title bar.
  LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
  LONG_PTR ex = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
  SetWindowLongPtrW(dialog, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_BORDER));
  SetWindowLongPtrW(dialog, GWL_EXSTYLE,
                    ex & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE));
  SIZE screen = DeviceScreenSize();
  // On a 240 x 320 screen with 26-pixel bars the dialog starts at y 26 and is 320 - 52 = 268 high,
  // so the menu bar begins at 294. SWP_FRAMECHANGED makes the new styles take effect.
  SetWindowPos(dialog, nullptr, 0, kDeviceBarHeight, screen.cx, screen.cy - 2 * kDeviceBarHeight,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  HWND titleBar = CreateDeviceTitleBar(dialog, title, screen.cx, kDeviceBarHeight);
  HWND menuBar = CreateEmptyDeviceMenuBar(dialog, screen.cy - kDeviceBarHeight, screen.cx, kDeviceBarHeight);
  return titleBar && menuBar;
}

int DeviceMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  return sb::FittedMessageBox(owner, text, caption, style, sb::DeviceScreenSetting());
}

}  // namespace sbsetup
