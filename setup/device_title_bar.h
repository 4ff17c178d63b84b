// The title bar of a full-screen dialog of the hook library: the device's
// blue strip with the start button, the dialog's title and the OK button. A
// tap on OK (press and release inside it) posts WM_COMMAND IDOK to the
// owner. The bar is a pop-up the dialog owns and goes with it.
// Threads: the dialog's thread.
#pragma once

#include <windows.h>

namespace sbsetup {

constexpr wchar_t kSetupTitleBarClass[] = L"SafebinderMax.SetupTitleBar";

HWND CreateDeviceTitleBar(HWND owner, const wchar_t* title, int width, int height);

}  // namespace sbsetup
