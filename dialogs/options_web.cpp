// The Web page (546, or 553 on a screen 320 pixels wide or more): the
// maker's link alone.
#include <windows.h>
#include <commctrl.h>

#include "dialogs/options_ids.h"
#include "dialogs/options_pages.h"
#include "platform/dialog_tag.h"
#include "res/resource.h"
#include "ui/activity.h"

namespace sb {
namespace options {

INT_PTR CALLBACK WebPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      if (!InitPageContext(page, lParam)) return FALSE;
      TagDialogTemplate(page, IDD_OPTIONS_WEB);
      InitWebLink(page);
      return TRUE;
  }
  return LinkPageMessage(page, msg, wParam, lParam);
}

}  // namespace options
}  // namespace sb
