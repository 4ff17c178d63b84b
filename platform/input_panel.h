// The input panel (the on-screen keyboard) of the device.
//
// One process-wide panel, shown or hidden. It is a 80-pixel-high strip as
// wide as the device screen, right above the menu bar. While it is shown the
// visible desktop ends at its top edge. Showing or hiding it (a real change
// only) sends WM_SETTINGCHANGE with wParam SPI_SETSIPINFO (224) and lParam 0
// to every top-level window of the calling thread, the shell's own chrome
// excepted: those are "the windows that follow it". Windows that want to
// follow it pass the message to ShellHandleSettingChange (shell.h).
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

constexpr UINT kSettingChangeInputPanel = 224;  // SPI_SETSIPINFO
constexpr int kInputPanelHeight = 80;

bool InputPanelShown();

// Shows or hides the panel; returns true when the state changed.
bool ShowInputPanel(bool show);

// The panel's rectangle in desktop coordinates (also while hidden).
RECT InputPanelRect();

// The visible desktop: below the title bar, down to the top of the input
// panel when it is shown, else to the bottom of the screen (the menu-bar
// strip included, as on the device).
RECT VisibleDesktopRect();

// Forgets the panel's state (hidden, no window) for tests.
void ResetInputPanelForTesting();

}  // namespace sb
