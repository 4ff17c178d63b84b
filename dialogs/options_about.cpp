// The About page (551, or 554 on a screen 320 pixels wide or more): the
// program's title, version and encryption strength, and the maker's link.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>

#include "dialogs/options_ids.h"
#include "dialogs/options_pages.h"
#include "platform/dialog_tag.h"
#include "res/resource.h"
#include "ui/activity.h"
#include "ui/resources.h"

namespace sb {
namespace options {

namespace {

// The package's version (the top CMakeLists.txt), as the welcome screen shows it.
constexpr int kVersionMajor = SB_VERSION_MAJOR;
constexpr int kVersionMinor = SB_VERSION_MINOR;
constexpr int kKeyBits = 128;

void OnInit(HWND page) {
  TagDialogTemplate(page, IDD_OPTIONS_ABOUT);
  SetDlgItemTextW(page, IDC_OPT_PRODUCT, ResString(IDS_ABOUT_PRODUCT));
  // The string's one %d is the only directive filled; nothing else is read.
  std::wstring encryption = ResString(IDS_ENCRYPTION);
  const size_t at = encryption.find(L"%d");
  if (at != std::wstring::npos) encryption.replace(at, 2, std::to_wstring(kKeyBits));
  SetDlgItemTextW(page, IDC_OPT_ENCRYPTION, encryption.c_str());
  const std::wstring version = L"v " + std::to_wstring(kVersionMajor) + L"." + std::to_wstring(kVersionMinor) +
                               ResString(IDS_VERSION_SUFFIX);
  SetDlgItemTextW(page, IDC_OPT_VERSION, version.c_str());
  InitWebLink(page);
}

}  // namespace

INT_PTR CALLBACK AboutPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      if (!InitPageContext(page, lParam)) return FALSE;
      OnInit(page);
      return TRUE;
  }
  return LinkPageMessage(page, msg, wParam, lParam);
}

}  // namespace options
}  // namespace sb
