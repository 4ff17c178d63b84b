// What the options sheet works on: its pages, the copies of the settings
// they change and what they show beside them. The sheet and its pages share
// these (dialogs/options_sheet.h, dialogs/options_pages.h); the caller owns
// them. Plain data: any thread.
#pragma once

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

}  // namespace sb
