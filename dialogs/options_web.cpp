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
    case WM_NOTIFY:
      if (!PageContextOf(page)) return FALSE;
      NoteActivity();
      if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        OnPageActive(page, true);
        return PageResult(page, 0);
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_OPT_WEB_LINK && HIWORD(wParam) == STN_CLICKED) OpenWebLink(page);
      return FALSE;
    case WM_CTLCOLORSTATIC:
      return WebLinkColour(page, wParam, lParam);
  }
  return FALSE;
}

}  // namespace options
}  // namespace sb
