/*
 * Moves the main window between the document list, the category tree and the card list. The tree,
 * card list and navigation bar are lasting children that ShowViews shows or hides, while the
 * document list is a window made for each showing and destroyed by LeaveDocumentList. The Show
 * functions settle visibility first and replace the menu bar afterwards. CreateMainMenuBar picks
 * its resource from the view it finds in force, so it must run after ShowViews.
 */
#include "app/views.h"

#include <string>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/category_tree.h"
#include "app/messages.h"
#include "app/nav_bar.h"
#include "app/selection.h"
#include "app/shell_extensions.h"
#include "platform/device_screen.h"
#include "platform/doclist.h"
#include "platform/menu_bar.h"
#include "platform/shell.h"
#include "res/resource.h"
#include "ui/resources.h"

namespace sb {

// Hides go first, so the focus never lands on a view about to go.
void ShowViews(HWND hwnd, MainView view) {
  HWND tree = CategoryTreeOf(hwnd), list = CardListOf(hwnd), nav = NavBarOf(hwnd);
  if (view != MainView::kCards) ShowWindow(list, SW_HIDE);
  if (view != MainView::kCategories) ShowWindow(tree, SW_HIDE);
  if (view == MainView::kDocumentList) ShowWindow(nav, SW_HIDE);
  if (view != MainView::kDocumentList) ShowWindow(nav, SW_SHOW);
  if (view == MainView::kCategories) ShowWindow(tree, SW_SHOW);
  if (view == MainView::kCards) ShowWindow(list, SW_SHOW);
}

// GetClientRect gives 0 for left and top, so rc.right is the full width in both branches. On a
// screen 320 or more high the list stops 80 short of the bottom: a client height of 268 gives a
// list 188 high.
void LayoutDocumentList(HWND hwnd) {
  HWND list = DocumentListOf(hwnd);
  if (!list) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (DeviceScreenHeight() >= 320)
    MoveWindow(list, rc.left, rc.top, rc.right, rc.bottom - 80, TRUE);
  else
    MoveWindow(list, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

HWND ShowDocumentList(HWND hwnd, const wchar_t* select) {
  // Removes a list from an earlier showing. This also brings back the navigation bar and the OK
  // button, so both are hidden again below.
  LeaveDocumentList(hwnd);
  ShowViews(hwnd, MainView::kDocumentList);
  ContextOf(hwnd).shell.chosenDocument[0] = L'\0';

  // "description\0pattern\0\0"
  std::wstring filter = ResString(IDS_WALLET_FILES);
  // The separators go in one by one because appending a C string stops at its first null.
  filter.push_back(L'\0');
  filter += ResString(IDS_WALLET_PATTERN);
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  DocListCreate create = {};
  create.dwStructSize = sizeof create;
  create.hwndParent = hwnd;
  create.filter = filter.c_str();
  create.id = IDC_DOCUMENT_LIST;
  HWND list = DocList_Create(&create);
  if (list) {
    SendMessageW(list, DLM_SETEMPTYTEXT, 0, reinterpret_cast<LPARAM>(ResString(IDS_DOCLIST_EMPTY)));
    SendMessageW(list, DLM_REFRESH, 0, 0);
    if (select && *select) SendMessageW(list, DLM_SELECTDOCUMENT, 0, reinterpret_cast<LPARAM>(select));
    SendMessageW(list, DLM_ACTIVATE, 0, 0);
    LayoutDocumentList(hwnd);
  }
  // The menu bar and OK button change even when no list could be made; the caller learns of that
  // from the null result.
  if (HWND bar = MenuBarOf(hwnd)) DestroyMenuBar(bar);
  CreateMenuBar(hwnd, ResourceInstance(), IDR_MENUBAR_DOCUMENT_LIST, 0, 0);
  ShellShowOkButton(hwnd, false);
  InvalidateRect(hwnd, nullptr, TRUE);
  return list;
}

// Without a list this still restores the navigation bar and the OK button.
void LeaveDocumentList(HWND hwnd) {
  if (HWND list = DocumentListOf(hwnd)) DestroyWindow(list);
  ShowWindow(NavBarOf(hwnd), SW_SHOW);
  ShellShowOkButton(hwnd, true);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void ShowCategoryView(HWND hwnd, bool resetTitle) {
  if (InDocumentListMode(hwnd)) LeaveDocumentList(hwnd);
  if (resetTitle) SetNavTexts(NavBarOf(hwnd), ResString(IDS_NAV_CATEGORIES), nullptr);
  ShowViews(hwnd, MainView::kCategories);
  CreateMainMenuBar(hwnd);
  SetFocus(CategoryTreeOf(hwnd));
}

// Unlike ShowCategoryView, this does not take down a document list. The cards are filled in before
// the list is shown, so the previous category's cards do not appear first.
void ShowCardView(HWND hwnd, const CategoryRecord& category) {
  Selection& sel = CurrentSelection(hwnd);
  sel.categoryId = category.id;
  sel.categoryItem = FindCategoryItem(CategoryTreeOf(hwnd), category.id);
  FillCardList(CardListOf(hwnd), category.id);
  ShowViews(hwnd, MainView::kCards);
  CreateMainMenuBar(hwnd);
  SetFocus(CardListOf(hwnd));
}

void CreateMainMenuBar(HWND hwnd) {
  if (HWND bar = MenuBarOf(hwnd)) DestroyMenuBar(bar);
  UINT id = InCardView(hwnd) ? IDR_MENUBAR_CARDS : IDR_MENUBAR_CATEGORIES;
  HWND bar = CreateMenuBar(hwnd, ResourceInstance(), id, IDB_MAIN_MENUBAR, 2);
  if (!bar) return;
  // A new bar takes its lock picture from the present state: image 1 when locked, 0 when open.
  MenuBarSetButtonImage(bar, CMD_LOCK, ContextOf(hwnd).wallet.IsLocked() ? 1 : 0);
  // In the card view New only makes a card: greyed while no card window can
  // show it, that is while the card screens have installed no handler for it
  // (as CommandAvailable(CMD_NEW_CARD) says for the menus).
  if (id == IDR_MENUBAR_CARDS && !ContextOf(hwnd).extensions.newCard) MenuBarEnableButton(bar, CMD_NEW, false);
}


}  // namespace sb
