// The options sheet: a full-screen property sheet of five pages (Security,
// Display, Custom forms, About, Web) over copies of the wallet's three
// settings blocks and the device's tree font settings.
//
// There is no cancel: the check boxes, the forms list and the colour
// swatches change the copies at once, the other controls when their page
// loses the focus (also when the sheet closes); whatever the copies hold
// when OptionsSheet returns is the result. The caller reads the blocks
// before (GetSettings) and writes them back after (PutSettings).
//
// The sheet runs its own modal loop over the owner (disabled meanwhile) and
// returns when it closes; a quit message met meanwhile is posted again.
// The sheet window carries the template number of the page it starts on
// (platform/dialog_tag.h), as the pages carry their own.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include "dialogs/options_copies.h"

namespace sb {

// With firstPage OPTIONS_ABOUT, or while the wallet is locked, the sheet holds
// only the About and Web pages and starts on About; otherwise all five,
// starting on firstPage (a value outside the pages counts as 0).
void OptionsSheet(HWND owner, int firstPage, OptionsCopies* copies, bool locked, const OptionsEnvironment& env);

}  // namespace sb
