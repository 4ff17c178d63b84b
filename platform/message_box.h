// Message boxes that fit the device screen.
//
// The desktop's message box sizes itself for a 1024-pixel desktop: a long
// text makes it wider than the 240-pixel device and runs off its edge. On the
// device the box is as wide as the screen at most, with its text wrapped to
// that width and the box centred on the visible desktop. DeviceMessageBox
// takes MessageBoxW's arguments and returns the button pressed; it works by a
// thread-local hook for the one box it shows, so other threads' boxes and
// nested boxes are not touched. Threads: any thread with a message queue.
#pragma once

#include <windows.h>

namespace sb {

int DeviceMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);

// Lays a message box out for the device screen (what the hook does when the
// box activates); exposed for tests.
void FitMessageBoxToDevice(HWND box);

}  // namespace sb
