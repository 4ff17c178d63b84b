// The device's auto-capitalising edit control: a single-line edit control
// that turns a typed lower-case letter into a capital where the text calls
// for one. Two switches, which may be combined:
//   AUTOCAP_FIRST_LETTER: the first letter of the text (typed at position 0,
//                         or with only spaces before it);
//   AUTOCAP_EVERY_WORD:   the first letter of every word (typed at the start
//                         or right after a space, tab or line break).
// Only typed characters (WM_CHAR) are changed; pasted or set text is taken as
// it is, and a capital typed by the user is never lowered. With neither
// switch the control behaves as a plain edit control.
//
// It is a subclass of an existing edit control (from a dialog template, for
// instance), installed by the first SetAutoCapitals and removed when the
// control is destroyed. Threads: the thread that owns the control.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

enum AutoCapitals : uint32_t {
  AUTOCAP_NONE = 0,
  AUTOCAP_FIRST_LETTER = 0x1,
  AUTOCAP_EVERY_WORD = 0x2,
};

// Sets the switches of an edit control (subclassing it on first use).
// False when the window is not an edit control of this thread.
bool SetAutoCapitals(HWND edit, uint32_t switches);
// The switches in force (AUTOCAP_NONE for a control never switched).
uint32_t AutoCapitalsOf(HWND edit);

// The rule itself: whether `typed` at caret position `caret` of `text`
// becomes a capital under `switches`. Exposed for tests.
bool AutoCapitalHere(const wchar_t* text, int caret, wchar_t typed, uint32_t switches);

}  // namespace sb
