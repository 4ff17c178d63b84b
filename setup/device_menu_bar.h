// The empty menu bar of a full-screen dialog of the hook library: the
// device's grey strip with nothing on it. A pop-up the dialog owns.
// Threads: the dialog's thread.
#pragma once

#include <windows.h>

namespace sbsetup {

constexpr wchar_t kSetupMenuBarClass[] = L"SafebinderMax.SetupMenuBar";

HWND CreateEmptyDeviceMenuBar(HWND owner, int y, int width, int height);

}  // namespace sbsetup
