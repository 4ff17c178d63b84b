/*
 * Passes message boxes to the shared fitting code, with the device screen looked up afresh on each
 * call.
 */
#include "platform/message_box.h"

#include "platform/device_screen.h"
#include "platform/message_box_fit.h"

namespace sb {

void FitMessageBoxToDevice(HWND box) { FitMessageBoxToScreen(box, DeviceScreen()); }

int DeviceMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  return FittedMessageBox(owner, text, caption, style, DeviceScreen());
}

}  // namespace sb
