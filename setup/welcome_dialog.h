// WelcomeDialog (template 104): the maker's banner, slogan, product picture,
// language and version, and the button that continues the installation.
//
// Shown modally with no owner, as a full-screen device dialog titled
// "Halcyon Forge" with the OK button and an empty menu bar. The button, OK,
// Cancel and the close message each close it; the result is the command
// that did (IDCANCEL for the close message), 0 or -1 when the template
// cannot be shown. Threads: the installer's thread.
#pragma once

#include <windows.h>

namespace sbsetup {

// Posted by the dialog to itself once it exists: bring it forward.
constexpr UINT MSG_WELCOME_FORWARD = 3073;

INT_PTR ShowWelcomeDialog();

}  // namespace sbsetup
