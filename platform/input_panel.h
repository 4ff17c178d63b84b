// The input panel: the device's soft keyboard.
//
// One process-wide panel, shown or hidden. It is a 80-pixel-high strip as
// wide as the device screen, right above the menu bar. While it is shown the
// visible desktop ends at its top edge. Showing or hiding it (a real change
// only) sends WM_SETTINGCHANGE with wParam SPI_SETSIPINFO (224) and lParam 0
// to every top-level window of the calling thread, the shell's own chrome
// excepted: those are "the windows that follow it". Windows that want to
// follow it pass the message to ShellHandleSettingChange (shell.h).
//
// The panel is a keyboard that types: five rows of keys filling its width
// (digits and punctuation, letters, Tab, Caps, Shift, Backspace, Enter,
// Space). It never activates and never takes the focus, so a tap on a key
// goes to whatever control of the panel's thread has the keyboard focus, as
// a real key would. A key acts when the stylus is lifted over it; what it
// gives is sent (not posted) to the focus then, so each tap is done before
// the next one looks for its target:
//   - a character (letters, digits, punctuation, Space) as WM_CHAR; Shift
//     gives the upper case and the shifted punctuation of a US layout for one
//     key, Caps toggles the case of letters until tapped again;
//   - Backspace as WM_KEYDOWN, WM_CHAR 8, WM_KEYUP (an edit deletes one
//     character);
//   - Tab and Enter first to the focus's top-level dialog through
//     IsDialogMessage (the focus moves, the default button is pressed, as a
//     dialog's loop would do), else as WM_KEYDOWN, WM_CHAR 9/13, WM_KEYUP.
// Nothing is typed when no control has the focus. Controls need no code of
// their own to work with the panel. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

constexpr UINT kSettingChangeInputPanel = 224;  // SPI_SETSIPINFO
constexpr int kInputPanelHeight = 80;
constexpr wchar_t kInputPanelClass[] = L"SafebinderMax.InputPanel";

bool InputPanelShown();

// Shows or hides the panel; returns true when the state changed.
bool ShowInputPanel(bool show);

// The panel's rectangle in desktop coordinates (also while hidden).
RECT InputPanelRect();

// The visible desktop: below the title bar, down to the top of the input
// panel when it is shown, else to the bottom of the screen (the menu-bar
// strip included, as on the device).
RECT VisibleDesktopRect();

// The panel's window while it exists (null before it was first shown).
HWND InputPanelWindow();

// The keys, for tests and scripted runs. A key's label is what it shows
// ("a", "1", "Shift", "Caps", "Tab", "Enter", "Space", "Back"); its rectangle
// is in the panel's client coordinates. KeyRect gives an empty rectangle for
// a label the panel does not have. A letter or punctuation key is named by
// its unshifted character.
RECT InputPanelKeyRect(const wchar_t* label);
bool InputPanelShiftOn();
bool InputPanelCapsOn();

// Forgets the panel's state (hidden, no window, Shift and Caps off) for tests.
void ResetInputPanelForTesting();

}  // namespace sb
