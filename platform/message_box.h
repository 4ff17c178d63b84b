// Message boxes that fit the device screen.
//
// The desktop's message box sizes itself for a 1024-pixel desktop: a long
// text makes it wider than the 240-pixel device and runs off its edge, and
// its text sits indented for an icon even when there is none. On the device
// every box is laid out afresh: as wide as its text and buttons need, the
// screen's width at most, the text wrapped to that width from the left
// margin (or beside the icon), the buttons centred below, and the box
// centred on the visible desktop. DeviceMessageBox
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
