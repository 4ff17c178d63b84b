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

#include <cstdint>
#include <string>

#include "store/records.h"

namespace sb {

// The pages, in sheet order.
enum OptionsPage : int {
  OPTIONS_SECURITY = 0,
  OPTIONS_DISPLAY = 1,
  OPTIONS_CUSTOM_FORMS = 2,
  OPTIONS_ABOUT = 3,
  OPTIONS_WEB = 4,
};

struct OptionsCopies {
  SecuritySettings security;
  CardDefaults defaults;
  CustomFormsSettings forms;
  uint16_t treeFontSize = 8;  // 7 to 10
  uint16_t treeFontBold = 0;  // 1 bold
  uint32_t clearType = 0;     // 0 or 1
};

// What the pages show beside the copies.
struct OptionsEnvironment {
  std::wstring programFolder;  // where the ".ccd" files are listed
  std::wstring webAddress;     // the maker's address; empty: the links do nothing
};

// With firstPage OPTIONS_ABOUT, or while the wallet is locked, the sheet holds
// only the About and Web pages and starts on About; otherwise all five,
// starting on firstPage (a value outside the pages counts as 0).
void OptionsSheet(HWND owner, int firstPage, OptionsCopies* copies, bool locked, const OptionsEnvironment& env);

}  // namespace sb
