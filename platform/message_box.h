// Message boxes that fit the device screen.
//
// The desktop's message box sizes itself for a 1024-pixel desktop and runs
// off the 240-pixel device. On the device every box is laid out afresh by
// the shared layout (platform/message_box_fit.h, which the install-hook
// library uses too): as wide as its text and buttons need, the screen's
// width at most, the text wrapped from the left margin (or beside the icon),
// the buttons centred below, the box centred on the visible desktop, no
// close box in its caption. DeviceMessageBox takes MessageBoxW's arguments
// and returns the button pressed; it works by a thread-local hook for the
// one box it shows, so other threads' boxes and nested boxes are not
// touched. Threads: any thread with a message queue.
#pragma once

#include <windows.h>

namespace sb {

int DeviceMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);

// Lays a message box out for the device screen (what the hook does when the
// box is first shown); exposed for tests.
void FitMessageBoxToDevice(HWND box);

}  // namespace sb
