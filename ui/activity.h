// The time of the user's last action, which the automatic lock measures its
// idle time from.
//
// NoteActivity stamps the device clock's now. The program's message loop
// passes every message to NoteInputActivity, which stamps the keyboard,
// mouse and stylus input among them, so no screen has to report its own
// taps; screens still call NoteActivity for actions that arrive as commands
// (a modal dialog's loop is not the program's). Threads: the user-interface
// thread only.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

void NoteActivity();
SYSTEMTIME LastActivity();

// Stamps when `msg` is keyboard or mouse input; false (and no stamp) for
// anything else.
bool NoteInputActivity(const MSG& msg);

// Whole minutes from the last activity to the device clock's now, signed and
// rounded down: any time before the last activity (a clock set back) is
// negative.
int64_t IdleMinutes();

}  // namespace sb
