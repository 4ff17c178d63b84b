/*
 * Carries out the main window's commands on the wallet, the views and the document list.
 * HandleCommand finds the id in kCommands, checks the row's mode and calls its handler, which
 * reads the wallet, selection and settings from the window's AppContext. Handlers that need
 * protected data first pass a guard that may ask for the password. They then change the wallet,
 * and touch the tree and the card list only after that change succeeded. Some handlers post a
 * further command instead of calling it, so it passes through the table and its mode check like
 * one from a menu.
 */
#include "app/commands.h"

#include <commctrl.h>

#include <string>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/auto_lock.h"
#include "app/category_tree.h"
#include "app/messages.h"
#include "app/nav_bar.h"
#include "app/new_wallet.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "app/views.h"
#include "dialogs/card_type_chooser.h"
#include "dialogs/category_dialog.h"
#include "platform/doclist.h"
#include "platform/message_box.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/custom_forms.h"
#include "store/export_text.h"
#include "store/records.h"
#include "store_win32/clipboard.h"
#include "store_win32/export.h"
#include "store_win32/password_prompt.h"
#include "store_win32/recovery_copy.h"
#include "ui/resources.h"

namespace sb {

namespace {

// ---- The other parts' handlers ---------------------------------------------------

using HandlerFn = void (*)(HWND mainWindow);

// The installed handler of a command of another part; null for none (and
// for commands that are the shell's own).
HandlerFn HandlerOf(HWND hwnd, UINT id) {
  const ShellExtensions& parts = ContextOf(hwnd).extensions;
  switch (id) {
    // Both find ids share one slot, so they are enabled and greyed together.
    case CMD_FIND:
    case CMD_FIND_ALT:
      return parts.find;
    case CMD_FIND_NEXT:
      return parts.findNext;
    case CMD_OPTIONS:
      return parts.options;
    case CMD_ABOUT:
      return parts.about;
    case CMD_BEAM_CARD:
      return parts.beamCard;
    case CMD_RECEIVE_CARD:
      return parts.receiveCard;
  }
  return nullptr;
}

// An empty slot makes this a no-op, so a command may arrive while its menu item is greyed.
void RunHandler(HWND hwnd, UINT id) {
  if (HandlerFn handler = HandlerOf(hwnd, id)) handler(hwnd);
}

// ---- Small helpers --------------------------------------------------------------

WalletDocument& Wallet(HWND hwnd) { return ContextOf(hwnd).wallet; }

std::wstring Format(UINT id, std::initializer_list<FormatArg> args) {
  return ToW(FormatText(ResText(id), args));
}

// For texts built at run time; ResMessageBox takes resource ids instead. Returns the button
// pressed, which the delete commands compare with IDOK.
int AskBox(HWND hwnd, const std::wstring& text, UINT captionId, UINT style) {
  return DeviceMessageBox(hwnd, text.c_str(), ResString(captionId), style);
}

// Locked-wallet guard: a locked wallet asks for its password first.
bool UnlockedOrAsk(HWND hwnd) {
  // Only a result of 1 from the prompt counts as unlocked; on any other result the calling command
  // gives up without a message.
  if (!Wallet(hwnd).IsLocked()) return true;
  return PasswordPrompt(hwnd, nullptr, &Wallet(hwnd), PROMPT_UNLOCK) == 1;
}

// Protected-category guard.
bool CategoryOpenOrAsk(HWND hwnd, uint32_t categoryId) {
  CategoryRecord category;
  // Without a record there is no protected flag to check, so the caller goes on. OnNewCard,
  // OnCategoryProperties and OnDeleteCategory read the record themselves and stop there if it is
  // missing.
  if (!Wallet(hwnd).GetCategory(categoryId, &category)) return true;
  // The prompt needs both conditions: locked with flag 1 asks, locked with flag 0 does not, and an
  // unlocked wallet never asks.
  if (!Wallet(hwnd).IsLocked() || category.protectedFlag == 0) return true;
  return PasswordPrompt(hwnd, nullptr, &Wallet(hwnd), PROMPT_UNLOCK) == 1;
}

// The card's category must be open before its data leaves the wallet.
bool CardOpenOrAsk(HWND hwnd, uint32_t cardId) {
  // The card is read only to learn its category, since protection is a property of the category.
  CardRecord card;
  if (!Wallet(hwnd).GetCardRecord(cardId, &card)) return true;
  return CategoryOpenOrAsk(hwnd, card.categoryId);
}

HTREEITEM CurrentCategoryItem(HWND hwnd) {
  // The tree item is looked up by category id once and then kept in the selection. The result is
  // null when the tree has no such item. Code that removes the item must also clear the kept
  // handle, as OnDeleteCategory does, or a later call returns a dead one.
  Selection& sel = CurrentSelection(hwnd);
  if (!sel.categoryItem) sel.categoryItem = FindCategoryItem(CategoryTreeOf(hwnd), sel.categoryId);
  return sel.categoryItem;
}

// Dropping the current card from the views.
void DropCardFromViews(HWND hwnd) {
  // The card is taken from the selection, not from an argument, so the selection must still be on
  // the deleted card when this runs. The tree is updated even while hidden, so it is right when
  // the category view returns. The id is cleared last because both removals need it; after that 0
  // stops the other card commands.
  Selection& sel = CurrentSelection(hwnd);
  HWND tree = CategoryTreeOf(hwnd);
  RemoveTreeItem(tree, sel.cardItem ? sel.cardItem : FindCardItem(tree, sel.cardId));
  if (InCardView(hwnd)) RemoveListCard(CardListOf(hwnd), sel.cardId);
  sel.cardId = 0;
  sel.cardItem = nullptr;
}

// ---- Document-list mode ------------------------------------------------------------

void OnRecoveryCopy(HWND hwnd) {
  HWND list = DocumentListOf(hwnd);
  if (!list) return;
  wchar_t path[MAX_PATH] = L"";
  // The list writes the selected path into the buffer, whose size goes in wParam. A zero result or
  // an empty path means there is nothing to copy.
  if (!SendMessageW(list, DLM_GETSELECTEDPATH, MAX_PATH, reinterpret_cast<LPARAM>(path)) || !path[0])
    return;
  if (RecoveryCopy(hwnd, path)) SendMessageW(list, DLM_REFRESH, 0, 0);  // the copy joins the list
}

// The question to the user is not asked here: the main window answers the list's DLN_CONFIRMDELETE
// notification with RunConfirmPanel.
void OnDocumentListOperation(HWND hwnd) {
  HWND list = DocumentListOf(hwnd);
  if (!list) return;
  wchar_t path[MAX_PATH] = L"";
  SendMessageW(list, DLM_DELETEDOCUMENT, 0, reinterpret_cast<LPARAM>(path));
}

// ---- Both modes ------------------------------------------------------------------------

void OnOk(HWND hwnd) {
  // OK goes back one step: from the card view to the categories, and from there, by closing the
  // wallet, to the document list.
  if (InCardView(hwnd)) {
    ShowCategoryView(hwnd, true);
    return;
  }
  // Copied before Close, because the list needs the path after the wallet is gone.
  const std::wstring closed = ToW(Wallet(hwnd).GetPath());
  Wallet(hwnd).Close();
  Settings& settings = ContextOf(hwnd).settings;
  // Going back to the list clears the file in the settings, while leaving the program with a
  // wallet open keeps it (OnExitMessage).
  SetSettingsFile(&settings, nullptr);
  SaveSettings(&settings);
  ShowDocumentList(hwnd, closed.c_str());  // the list keeps the wallet just closed selected
}

// In wallet mode: a new category, or a new card in the selected category.
void NewInWallet(HWND hwnd) {
  HWND tree = CategoryTreeOf(hwnd);
  Selection& sel = CurrentSelection(hwnd);
  // A hidden tree means the card view is up. The selection then already holds the category, so it
  // is left alone.
  if (!IsWindowVisible(tree)) {
    PostMessageW(hwnd, WM_COMMAND, CMD_NEW_CARD, 0);
    return;
  }
  HTREEITEM item = TreeView_GetSelection(tree);
  // Neither an empty selection nor the root names a category to put a card in, so a category is
  // made instead.
  if (!item || item == TreeView_GetRoot(tree)) {
    PostMessageW(hwnd, WM_COMMAND, CMD_NEW_CATEGORY, 0);
    return;
  }
  // Cleared first, so that an item which is neither a card nor a category leaves id 0 and
  // OnNewCard stops.
  sel.categoryId = 0;
  sel.categoryItem = nullptr;
  // A selected card stands for its category, which is its parent in the tree.
  if (TreeItemData(tree, item) & kItemCard) item = TreeView_GetParent(tree, item);
  const uint32_t data = item ? TreeItemData(tree, item) : 0;
  // Item data packs a kind flag and an id together: kItemCategory combined with id 7 gives
  // categoryId 7 after the mask.
  if (data & kItemCategory) {
    sel.categoryId = data & kItemIdMask;
    sel.categoryItem = item;
  }
  // The posted command reads the selection when it runs, so the selection has to be complete by
  // now.
  PostMessageW(hwnd, WM_COMMAND, CMD_NEW_CARD, 0);
}

// Allowed in both modes, so the mode is told apart here. With neither a document list nor an open
// wallet nothing happens.
void OnNew(HWND hwnd) {
  if (InDocumentListMode(hwnd))
    NewWallet(hwnd);
  else if (Wallet(hwnd).IsOpen())
    NewInWallet(hwnd);
}

void OnExit(HWND hwnd) {
  // The wallet is closed here because the window's OnDestroy does not do it.
  Wallet(hwnd).Close();
  DestroyWindow(hwnd);
}

// Closing by this command is the same single step back as OK and does not end the program by
// itself.
void OnClose(HWND hwnd) { PostMessageW(hwnd, WM_COMMAND, CMD_OK, 0); }

// ---- Wallet mode -----------------------------------------------------------------------------

void OnCategoryTitle(HWND hwnd) { PostMessageW(hwnd, MSG_CATEGORY_MENU, 0, 0); }

// Works as a toggle: an unlocked wallet is locked at once, a locked one asks for its password. The
// title, the lock button's image and leaving the card view are handled in the main window's
// OnLockState.
void OnLock(HWND hwnd) {
  if (!Wallet(hwnd).IsLocked()) {
    Wallet(hwnd).Lock();
    CollapseAllCategories(CategoryTreeOf(hwnd));
  } else {
    PasswordPrompt(hwnd, nullptr, &Wallet(hwnd), PROMPT_UNLOCK);
  }
}

void OnChangePassword(HWND hwnd) {
  std::u16string current;
  std::u16string fresh;
  // The order of the conditions matters: the new password is asked for only after the typed
  // current one has been checked. SetPassword needs both of them.
  if (PasswordPrompt(hwnd, &current, &Wallet(hwnd), PROMPT_CONFIRM) == 1 &&
      Wallet(hwnd).CheckPassword(current) == 1 && NewPasswordDialog(hwnd, &fresh) == 1) {
    if (Wallet(hwnd).SetPassword(fresh, current) == 1)
      ResMessageBox(hwnd, IDS_PASSWORD_CHANGED, IDS_CAPTION_DONE, MB_ICONINFORMATION);
    else
      ResMessageBox(hwnd, IDS_ERR_PASSWORD_CHANGE, IDS_CAPTION_ERROR, MB_ICONERROR);
  }
  // Every path reaches these two lines, cancelled prompts included. An early return added above
  // would leave typed passwords in memory.
  WipePassword(&current);
  WipePassword(&fresh);
}

void OnExport(HWND hwnd) {
  // The export takes the whole wallet, so the guard is the wallet's lock and not one category's
  // flag.
  if (UnlockedOrAsk(hwnd)) ExportWallet(hwnd, Wallet(hwnd));
}

void OnCopyCard(HWND hwnd) {
  const uint32_t card = CurrentSelection(hwnd).cardId;
  // A card id of 0 means that no card is selected.
  if (card && CardOpenOrAsk(hwnd, card)) CopyCard(hwnd, Wallet(hwnd), card);
}

void OnCutCard(HWND hwnd) {
  const uint32_t card = CurrentSelection(hwnd).cardId;
  // The conditions run left to right, so the views lose the card only when CutCard reports
  // success. A refused password or a failed cut leaves everything as it was.
  if (card && CardOpenOrAsk(hwnd, card) && CutCard(hwnd, Wallet(hwnd), card)) DropCardFromViews(hwnd);
}

void OnDeleteCard(HWND hwnd) {
  const uint32_t card = CurrentSelection(hwnd).cardId;
  CardRecord record;
  // The record supplies the name for the question; if it cannot be read, nothing is asked or
  // deleted.
  if (!card || !Wallet(hwnd).GetCardRecord(card, &record)) return;
  if (AskBox(hwnd, Format(IDS_ASK_DELETE_CARD, {FixedText(record.name)}), IDS_CAPTION_DELETE,
             MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  // The views change only once the card is gone from the file.
  if (Wallet(hwnd).DeleteRecord(card, CARD_TAG)) DropCardFromViews(hwnd);
}

void OnPasteCard(HWND hwnd) {
  const uint32_t category = CurrentSelection(hwnd).categoryId;
  if (!category || !CategoryOpenOrAsk(hwnd, category)) return;
  PastedCard pasted;
  // On success `pasted` holds the new card's id, name and icon, so the views can be updated
  // without reading the card back.
  if (!PasteCard(hwnd, Wallet(hwnd), category, &pasted)) return;

  HWND tree = CategoryTreeOf(hwnd);
  const std::wstring name = ToW(pasted.name);
  const int icon = static_cast<int>(pasted.icon);
  HTREEITEM item = AddCardItem(tree, CurrentCategoryItem(hwnd), pasted.id, name.c_str(), icon);
  // In the card view the new card joins the visible list; in the category view its tree item is
  // selected instead. The tree has received the card in both cases.
  if (InCardView(hwnd))
    AddListCard(CardListOf(hwnd), pasted.id, name.c_str(), icon);
  else if (item)
    SelectTreeItem(tree, item);
}

void OnCategoryProperties(HWND hwnd) {
  const uint32_t id = CurrentSelection(hwnd).categoryId;
  CategoryRecord record;
  // The guard comes before the read, so a protected category's properties are not shown until the
  // password has been given.
  if (!id || !CategoryOpenOrAsk(hwnd, id) || !Wallet(hwnd).GetCategory(id, &record)) return;
  wchar_t name[kCategoryNameCapacity] = L"";
  // wcsncpy adds no terminator when it fills its limit. Copying at most one character less than
  // the capacity keeps the last zero of the cleared buffer.
  wcsncpy(name, W(FixedText(record.name).c_str()), kCategoryNameCapacity - 1);
  // The dialog edits copies, so cancelling leaves the record untouched.
  uint32_t icon = record.icon, isProtected = record.protectedFlag, type = record.defaultCardType;
  if (CategoryDialog(hwnd, name, &icon, &isProtected, &type, &Wallet(hwnd), CategoryDialogMode::kEdit) != 1)
    return;
  // The edits go into the record that was read, so fields the dialog does not offer keep their
  // values in the update.
  SetFixedText(record.name, U(name));
  record.icon = icon;
  record.protectedFlag = isProtected;
  record.defaultCardType = type;
  // If the wallet refuses the update, the tree goes on showing the old name and icon.
  if (!Wallet(hwnd).UpdateCategory(record)) return;

  HWND tree = CategoryTreeOf(hwnd);
  HTREEITEM item = CurrentCategoryItem(hwnd);
  if (!item) return;
  UpdateCategoryItem(tree, item, id, name, static_cast<int>(icon), isProtected != 0);
  SelectTreeItem(tree, item);
}

void OnNewCategory(HWND hwnd) {
  wchar_t name[kCategoryNameCapacity] = L"";
  uint32_t icon = 0, isProtected = 0, type = 0;
  if (CategoryDialog(hwnd, name, &icon, &isProtected, &type, &Wallet(hwnd), CategoryDialogMode::kNew) != 1)
    return;
  // Returns the new category's id, or 0 when none was added; the tree item is made only for a real
  // id.
  const uint32_t id = Wallet(hwnd).AddCategory(U(name), type, isProtected, icon);
  if (!id) return;
  HWND tree = CategoryTreeOf(hwnd);
  HTREEITEM item = AddCategoryItem(tree, id, name, static_cast<int>(icon), isProtected != 0);
  if (item) SelectTreeItem(tree, item);
}

void OnNewCard(HWND hwnd) {
  // The category comes from the selection, not from the tree, so NewInWallet has to set it before
  // posting this command.
  const uint32_t id = CurrentSelection(hwnd).categoryId;
  if (!id || !CategoryOpenOrAsk(hwnd, id)) return;
  CategoryRecord record;
  if (!Wallet(hwnd).GetCategory(id, &record)) return;
  // The category's default type is the chooser's starting value, and the user's choice replaces it
  // in the same variable.
  uint32_t type = record.defaultCardType;
  if (CardTypeChooser(hwnd, &type, W(FixedText(record.name).c_str())) != 1) return;
  // No card is added here: the installed handler receives the category and the chosen type.
  if (auto open = ContextOf(hwnd).extensions.newCard) open(hwnd, id, type);
}

void OnDeleteCategory(HWND hwnd) {
  const uint32_t id = CurrentSelection(hwnd).categoryId;
  CategoryRecord record;
  if (!id || !CategoryOpenOrAsk(hwnd, id) || !Wallet(hwnd).GetCategory(id, &record)) return;
  // Counted before asking, so the question can say how many cards the category holds.
  const uint32_t cards = Wallet(hwnd).CountCards(id);
  if (AskBox(hwnd, Format(IDS_ASK_DELETE_CATEGORY, {FixedText(record.name), cards}), IDS_CAPTION_DELETE,
             MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  if (!Wallet(hwnd).DeleteCategory(id)) return;
  // The item is removed before the selection is cleared, because CurrentCategoryItem finds it
  // through the selection.
  RemoveTreeItem(CategoryTreeOf(hwnd), CurrentCategoryItem(hwnd));
  Selection& sel = CurrentSelection(hwnd);
  sel.categoryId = 0;
  sel.categoryItem = nullptr;
  // The card view would be left without its category, so the category view takes over.
  if (InCardView(hwnd)) ShowCategoryView(hwnd, true);
}

void OnWalletInfo(HWND hwnd) {
  uint32_t categories = 0, cards = 0;
  Wallet(hwnd).CountRecords(&categories, &cards);
  const bool forms = ContextOf(hwnd).forms.useCustomForms != 0;
  // With 3 categories, 40 cards and custom forms on, the first text gets 3, 40 and the word for
  // yes, and a second text with the number of forms is appended. With forms off there is only the
  // first text.
  std::wstring text = Format(IDS_WALLET_INFO, {categories, cards, ResText(forms ? IDS_YES : IDS_NO)});
  if (forms) text += Format(IDS_WALLET_INFO_FORMS, {CustomFormCount()});
  AskBox(hwnd, text, IDS_CAPTION_WALLET_INFO, MB_ICONINFORMATION);
}

// The commands whose work another part does, after their guards.
void OnFind(HWND hwnd) {
  // The row of CMD_FIND_ALT comes here too; passing CMD_FIND for both makes no difference, as
  // HandlerOf maps them to one slot.
  if (UnlockedOrAsk(hwnd)) RunHandler(hwnd, CMD_FIND);
}
void OnFindNext(HWND hwnd) {
  if (UnlockedOrAsk(hwnd)) RunHandler(hwnd, CMD_FIND_NEXT);
}
void OnOptions(HWND hwnd) {
  if (UnlockedOrAsk(hwnd)) RunHandler(hwnd, CMD_OPTIONS);
}
void OnAbout(HWND hwnd) { RunHandler(hwnd, CMD_ABOUT); }
void OnBeamCard(HWND hwnd) {
  // Beaming reads the card's plain data: a locked wallet's protected card
  // asks for the password first (locking keeps the key).
  const uint32_t id = CurrentSelection(hwnd).cardId;
  if (id && CardOpenOrAsk(hwnd, id)) RunHandler(hwnd, CMD_BEAM_CARD);
}
void OnReceiveCard(HWND hwnd) {
  // Unlike beaming, this needs a selected category and not a card.
  const uint32_t id = CurrentSelection(hwnd).categoryId;
  if (id && CategoryOpenOrAsk(hwnd, id)) RunHandler(hwnd, CMD_RECEIVE_CARD);
}

// ---- The table -----------------------------------------------------------------------------------

enum Mode {
  kAny,           // both modes
  kDocumentList,  // document-list mode only
  kWallet,        // wallet mode with a wallet open
};

struct Command {
  UINT id;
  Mode mode;
  void (*run)(HWND hwnd);
};

// One line per command; ids not listed are ignored.
const Command kCommands[] = {
    {CMD_OK, kAny, &OnOk},
    {CMD_NEW, kAny, &OnNew},
    {CMD_CATEGORY_TITLE, kWallet, &OnCategoryTitle},
    {CMD_EXIT, kAny, &OnExit},
    {CMD_CLOSE, kAny, &OnClose},
    {CMD_RECOVERY_COPY, kDocumentList, &OnRecoveryCopy},
    {CMD_FIND, kWallet, &OnFind},
    {CMD_FIND_ALT, kWallet, &OnFind},
    {CMD_DOCUMENT_LIST_OPERATION, kDocumentList, &OnDocumentListOperation},
    {CMD_LOCK, kWallet, &OnLock},
    {CMD_OPTIONS, kWallet, &OnOptions},
    {CMD_CHANGE_PASSWORD, kWallet, &OnChangePassword},
    {CMD_FIND_NEXT, kWallet, &OnFindNext},
    {CMD_EXPORT, kWallet, &OnExport},
    {CMD_ABOUT, kWallet, &OnAbout},
    {CMD_CUT_CARD, kWallet, &OnCutCard},
    {CMD_COPY_CARD, kWallet, &OnCopyCard},
    {CMD_DELETE_CARD, kWallet, &OnDeleteCard},
    {CMD_BEAM_CARD, kWallet, &OnBeamCard},
    {CMD_PASTE_CARD, kWallet, &OnPasteCard},
    {CMD_CATEGORY_PROPERTIES, kWallet, &OnCategoryProperties},
    {CMD_RECEIVE_CARD, kWallet, &OnReceiveCard},
    {CMD_NEW_CARD, kWallet, &OnNewCard},
    {CMD_DELETE_CATEGORY, kWallet, &OnDeleteCategory},
    {CMD_WALLET_INFO, kWallet, &OnWalletInfo},
    {CMD_NEW_CATEGORY, kWallet, &OnNewCategory},
};

// A window can have neither the document list nor an open wallet; then only the kAny commands run.
bool ModeAllows(HWND hwnd, Mode mode) {
  switch (mode) {
    case kAny:
      return true;
    case kDocumentList:
      return InDocumentListMode(hwnd);
    case kWallet:
      return !InDocumentListMode(hwnd) && Wallet(hwnd).IsOpen();
  }
  return false;
}

// ---- Menus --------------------------------------------------------------------------------------

void AdjustMenu(HWND hwnd, HMENU menu, bool exitOff, int depth) {
  if (exitOff) DeleteMenu(menu, CMD_EXIT, MF_BYCOMMAND);
  // These are the ids for which CommandAvailable has a case. A new case there needs its id here
  // too, or the menus will not grey it. Ids absent from this menu are not affected.
  for (UINT id : {CMD_FIND, CMD_FIND_ALT, CMD_FIND_NEXT, CMD_OPTIONS, CMD_ABOUT, CMD_BEAM_CARD,
                  CMD_RECEIVE_CARD, CMD_NEW_CARD, CMD_PASTE_CARD, CMD_DOCUMENT_LIST_OPERATION, CMD_RECOVERY_COPY})
    EnableMenuItem(menu, id, MF_BYCOMMAND | (CommandAvailable(hwnd, id) ? MF_ENABLED : MF_GRAYED));
  // The first menu has depth 0. A menu at depth 5 is still adjusted itself, but its sub-menus are
  // not visited, which bounds the recursion.
  if (depth > 4) return;
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i)
    if (HMENU sub = GetSubMenu(menu, i)) AdjustMenu(hwnd, sub, exitOff, depth + 1);
}

}  // namespace

// Tells only whether the work can be done, not whether the current mode allows it; HandleCommand
// checks the mode separately.
bool CommandAvailable(HWND hwnd, UINT id) {
  switch (id) {
    case CMD_FIND_NEXT: {
      // The counting function is a slot of its own and may be empty, so it is tested before it is
      // called.
      auto count = ContextOf(hwnd).extensions.searchResultCount;
      return HandlerOf(hwnd, id) && count && count() > 0;
    }
    case CMD_PASTE_CARD:
      return ClipboardHasCard() != 0;
    case CMD_DOCUMENT_LIST_OPERATION:
    case CMD_RECOVERY_COPY: {
      // Both act on the selected document: greyed while there is none.
      HWND list = DocumentListOf(ContextOf(hwnd).shell.mainWindow);
      wchar_t path[MAX_PATH] = L"";
      // In wallet mode there is no list, and the null test ends the expression before a message is
      // sent.
      return list && SendMessageW(list, DLM_GETSELECTEDPATH, MAX_PATH, reinterpret_cast<LPARAM>(path)) != 0;
    }
    case CMD_NEW_CARD:
      // Checked apart from HandlerOf because this slot takes a category and a type, which
      // HandlerFn does not.
      return ContextOf(hwnd).extensions.newCard != nullptr;
    case CMD_FIND:
    case CMD_FIND_ALT:
    case CMD_OPTIONS:
    case CMD_ABOUT:
    case CMD_BEAM_CARD:
    case CMD_RECEIVE_CARD:
      return HandlerOf(hwnd, id) != nullptr;
  }
  return true;
}

bool HandleCommand(HWND hwnd, UINT id) {
  // The search ends at the first row with the id, so a second row for the same id would never run.
  for (const Command& c : kCommands) {
    if (c.id == id) {
      NoteActivity();
      if (ModeAllows(hwnd, c.mode)) c.run(hwnd);
      // True means that the id is known, even if the mode kept its handler from running.
      return true;
    }
  }
  return false;
}

void OnInitMenuPopup(HWND hwnd, HMENU menu) {
  // The exit setting is read once per opening and handed down to the sub-menus, so a change shows
  // the next time a menu opens.
  if (menu) AdjustMenu(hwnd, menu, ReadExitButtonOff() != 0, 0);
}

}  // namespace sb
