#include "app/search_and_options.h"

#include <commctrl.h>

#include "app/app_context.h"
#include "app/category_tree.h"
#include "app/forms_file.h"
#include "app/main_children.h"
#include "app/messages.h"
#include "app/settings.h"
#include "dialogs/find_card_dialog.h"
#include "dialogs/options_sheet.h"
#include "platform/input_panel.h"
#include "store/card_search.h"
#include "store/custom_forms.h"
#include "store/wallet_document.h"
#include "ui/activity.h"

namespace sb {

namespace {

// View-current-card through the tree's own path: the main window records the
// card as current and hands it to the card window.
void ViewFoundCard(HWND mainWindow, uint32_t cardId, HTREEITEM item) {
  ShowInputPanel(false);
  PostMessageW(mainWindow, MSG_OPEN_CARD, cardId, reinterpret_cast<LPARAM>(item));
}

int SearchResultCount() { return static_cast<int>(ResultCount()); }

uint32_t FindOverCardWindow(HWND owner) { return FindCard(owner, ContextOf(owner).wallet); }
uint32_t NextFoundCardId() {
  const SearchResult* next = FindNext();
  return next ? next->cardId : 0;
}
void ClearSearchResults() { ClearResults(); }

// Reads the blocks, runs the sheet, writes them back (also when nothing
// changed: that refreshes the header's last-change time). False when the
// header could not be read: there is nothing to edit then.
bool RunOptionsSheet(HWND mainWindow, int firstPage, OptionsCopies* copies) {
  WalletDocument& wallet = ContextOf(mainWindow).wallet;
  if (wallet.GetSettings(&copies->security, &copies->defaults, &copies->forms) != 1) return false;
  const Settings& s = ContextOf(mainWindow).settings;
  copies->treeFontSize = s.treeFontSize;
  copies->treeFontBold = s.treeFontBold;
  copies->clearType = s.clearType ? 1 : 0;
  OptionsEnvironment env;
  env.programFolder = ProgramFolder();
  env.webAddress = ReadWebAddressSetting();
  OptionsSheet(mainWindow, firstPage, copies, wallet.IsLocked(), env);
  wallet.PutSettings(&copies->security, &copies->defaults, &copies->forms);
  return true;
}

}  // namespace

void FindFromMainWindow(HWND mainWindow) {
  const uint32_t id = FindCard(mainWindow, ContextOf(mainWindow).wallet);
  if (id == 0) return;
  HTREEITEM item = FindCardItem(CategoryTreeOf(mainWindow), id);
  if (item) ViewFoundCard(mainWindow, id, item);
}

void FindNextFromMainWindow(HWND mainWindow) {
  const SearchResult* next = FindNext();
  if (!next) return;
  ViewFoundCard(mainWindow, next->cardId, FindCardItem(CategoryTreeOf(mainWindow), next->cardId));
}

void OptionsFromMainWindow(HWND mainWindow) {
  OptionsCopies copies;
  if (RunOptionsSheet(mainWindow, OPTIONS_SECURITY, &copies)) {
    AppContext& context = ContextOf(mainWindow);
    context.autoLock = copies.security;
    context.forms = copies.forms;
    Settings& s = context.settings;
    // ClearType changes the tree font too: fonts 16 to 23 are made anew
    // with the flag at each request.
    const bool fontChanged = s.treeFontSize != copies.treeFontSize || s.treeFontBold != copies.treeFontBold ||
                             (s.clearType != 0) != (copies.clearType != 0);
    s.treeFontSize = copies.treeFontSize;
    s.treeFontBold = copies.treeFontBold;
    s.clearType = copies.clearType;
    if (fontChanged) SetViewFonts(CategoryTreeOf(mainWindow), CardListOf(mainWindow));
    UnloadCustomForms();
    LoadWalletCustomForms(mainWindow);  // message 513 when the file cannot be loaded
  }
  NoteActivity();
}

void AboutFromMainWindow(HWND mainWindow) {
  OptionsCopies copies;
  RunOptionsSheet(mainWindow, OPTIONS_ABOUT, &copies);
}

void AddSearchAndOptions(ShellExtensions* parts) {
  parts->find = &FindFromMainWindow;
  parts->findNext = &FindNextFromMainWindow;
  parts->options = &OptionsFromMainWindow;
  parts->about = &AboutFromMainWindow;
  parts->searchResultCount = &SearchResultCount;
  parts->clearSearchResults = &ClearSearchResults;
}

void AddSearchToCardWindowHost(CardWindowHost* host) {
  host->findCard = &FindOverCardWindow;
  host->findNextCard = &NextFoundCardId;
  host->searchResultCount = &SearchResultCount;
}

}  // namespace sb
