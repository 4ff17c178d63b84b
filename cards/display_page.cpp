// A page of the card window: colours, layout, text sizes and icon (its controls come with the display page's own work).
// For now it has its template, its menu bar and the commands every page
// shares.
#include <windows.h>

#include "cards/card_pages.h"
#include "cards/card_window.h"
#include "platform/dialog_tag.h"
#include "res/resource.h"

namespace sb {

INT_PTR CALLBACK DisplayPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    TagDialogTemplate(page, DisplayPageTemplate());  // which of its two templates it was made from
    return TRUE;
  }
  return SharedPageMessage(page, msg, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
}

}  // namespace sb
