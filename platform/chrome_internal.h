// Shared between the shell's chrome pieces (title bar, menu bars, input
// panel); not for the program's own code.
#pragma once

#include <windows.h>

namespace sb {
namespace chrome {

HFONT ChromeFont(bool bold);
bool IsChromeWindow(HWND hwnd);

void RegisterMenuBar(HWND bar, HWND owner);
void UnregisterMenuBar(HWND bar);
HWND NewestMenuBarOf(HWND owner);

// Whether the input-panel button shows for the window the chrome follows.
bool InputPanelButtonShown();

// Lays the chrome out again (bar visibility, positions) and repaints it.
void Update();

// The menu bar's side, called by the chrome.
HWND MenuBarOwner(HWND bar);

}  // namespace chrome
}  // namespace sb
