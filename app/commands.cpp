#include "app/commands.h"

#include <commctrl.h>

#include "app/activity.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/nav_bar.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/wallet.h"
#include "platform/doclist.h"
#include "res/resource.h"

namespace sb {

namespace {

void OnOk(HWND hwnd) {
  if (IsWindowVisible(CardListOf(hwnd))) {
    SetNavTexts(NavBarOf(hwnd), ResString(IDS_NAV_CATEGORIES), nullptr);
    ShowCategoryView(hwnd);
    CreateMainMenuBar(hwnd);
    return;
  }
  AppWallet().Close();
  SetSettingsFile(nullptr);
  SaveSettings();
  ShowWindow(CardListOf(hwnd), SW_HIDE);
  ShowWindow(CategoryTreeOf(hwnd), SW_HIDE);
  ShowWindow(NavBarOf(hwnd), SW_HIDE);
  ShowDocumentList(hwnd);
}

void OnExit(HWND hwnd) {
  AppWallet().Close();
  DestroyWindow(hwnd);
}

void OnClose(HWND hwnd) { PostMessageW(hwnd, WM_COMMAND, CMD_OK, 0); }

void OnCategoryTitle(HWND hwnd) { PostMessageW(hwnd, MSG_CATEGORY_MENU, 0, 0); }

void OnLock(HWND hwnd) {
  if (InDocumentListMode(hwnd)) return;
  WalletDocument& wallet = AppWallet();
  if (!wallet.IsOpen()) return;
  if (!wallet.IsLocked()) {
    wallet.Lock();
    TreeView_Expand(CategoryTreeOf(hwnd), TreeView_GetRoot(CategoryTreeOf(hwnd)), TVE_COLLAPSE);
  }
  // Unlocking asks for the password: the prompt joins with the password screens.
}

void OnDocumentListOperation(HWND hwnd) {
  HWND list = DocumentListOf(hwnd);
  if (!list) return;
  wchar_t path[MAX_PATH] = {};
  SendMessageW(list, DLM_DELETEDOCUMENT, 0, reinterpret_cast<LPARAM>(path));
}

struct Command {
  UINT id;
  void (*run)(HWND hwnd);
};

// One line per command; ids not listed are ignored.
const Command kCommands[] = {
    {CMD_OK, &OnOk},
    {CMD_CATEGORY_TITLE, &OnCategoryTitle},
    {CMD_EXIT, &OnExit},
    {CMD_CLOSE, &OnClose},
    {CMD_DOCUMENT_LIST_OPERATION, &OnDocumentListOperation},
    {CMD_LOCK, &OnLock},
};

}  // namespace

bool HandleCommand(HWND hwnd, UINT id) {
  for (const Command& c : kCommands) {
    if (c.id == id) {
      NoteActivity();
      c.run(hwnd);
      return true;
    }
  }
  return false;
}

// The Exit item goes when the device asks for it.
void OnInitMenuPopup(HWND, HMENU menu) {
  if (ReadExitButtonOff()) DeleteMenu(menu, CMD_EXIT, MF_BYCOMMAND);
}

}  // namespace sb
