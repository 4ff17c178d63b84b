/*
 * Moves cards between the wallet, the card model in the run's context and the two views. A card is
 * loaded or prepared in that one model and the card window is shown on it; when the window reports
 * done, StoreEditedCard builds a record from the same model, saves it and refreshes the tree and
 * the list. OnCardWindowDone keeps the order: store first, then either beam, or delete and go on
 * to the next card, because beaming and deleting need the saved id.
 */
#include "app/card_handoff.h"

#include <commctrl.h>

#include <string>

#include "app/app_context.h"
#include "app/category_tree.h"
#include "app/main_children.h"
#include "app/messages.h"
#include "app/search_and_options.h"
#include "app/selection.h"
#include "app/shell_extensions.h"
#include "cards/card_host.h"
#include "cards/card_window.h"
#include "card_model/card_buffer.h"
#include "platform/input_panel.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/records.h"
#include "store_win32/password_prompt.h"
#include "ui/resources.h"

namespace sb {

namespace {

bool CardListShown(HWND main) { return InCardView(main); }

int ListIndexOf(HWND list, uint32_t cardId) {
  LVFINDINFOW find = {};
  find.flags = LVFI_PARAM;
  find.lParam = static_cast<LPARAM>(cardId);
  return ListView_FindItem(list, -1, &find);
}

void SelectListItem(HWND list, int index) {
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, index, FALSE);
  SetFocus(list);
}

void ReportLoadFailure(HWND main, uint32_t cardId, CardLoadResult result) {
  if (result == CardLoadResult::UnknownType) {
    CardRecord record;
    // The load result carries no type key, so it is read from the stored record; 0 is shown when
    // that cannot be read either.
    const uint32_t key = ContextOf(main).wallet.GetCardRecord(cardId, &record) ? record.cardTypeKey : 0;
    ResMessageBoxFormat(main, IDS_ERR_UNKNOWN_CARD_TYPE, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR, key);
  } else {
    ResMessageBox(main, IDS_ERR_READ_CARD, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR);
  }
}

// An existing card: its tree item and its list item take the new name and icon.
void UpdateStoredCard(HWND main, uint32_t id, const CardBuffer& b) {
  HWND tree = CategoryTreeOf(main);
  Selection& sel = CurrentSelection(main);
  // The selection's item spares a lookup when it is this card's; otherwise FindCardItem may first
  // have to make the tree items a large category still owes.
  HTREEITEM item = sel.cardId == id && sel.cardItem ? sel.cardItem : FindCardItem(tree, id);
  std::wstring name = W(b.name);
  if (item) {
    TVITEMW tv = {};
    tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    tv.hItem = item;
    tv.pszText = &name[0];
    tv.iImage = tv.iSelectedImage = static_cast<int>(b.icon);
    tv.lParam = static_cast<LPARAM>(CardItemData(id));
    TreeView_SetItem(tree, &tv);
  }
  if (CardListShown(main)) {
    HWND list = CardListOf(main);
    const int index = ListIndexOf(list, id);
    // The list holds one category's cards, so a card of another category is not found and the list
    // stays as it is.
    if (index >= 0) {
      LVITEMW lv = {};
      lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
      lv.iItem = index;
      lv.pszText = &name[0];
      lv.iImage = static_cast<int>(b.icon);
      lv.lParam = static_cast<LPARAM>(id);
      ListView_SetItem(list, &lv);
      SelectListItem(list, index);
    }
  } else if (item) {
    SelectTreeItem(tree, item);
  }
}

// A new card: under its category in the tree, at the end of the list.
bool InsertStoredCard(HWND main, uint32_t id, const CardBuffer& b) {
  HWND tree = CategoryTreeOf(main);
  HTREEITEM parent = FindCategoryItem(tree, b.categoryId);
  // The wallet already holds the card by now; false says only that the tree has no category item
  // to show it under.
  if (!parent) return false;
  const std::wstring name = W(b.name);
  HTREEITEM item = AddCardItem(tree, parent, id, name.c_str(), static_cast<int>(b.icon));
  Selection& sel = CurrentSelection(main);
  sel.cardId = id;
  sel.cardItem = item;
  if (CardListShown(main)) {
    const int index = AddListCard(CardListOf(main), id, name.c_str(), static_cast<int>(b.icon));
    if (index >= 0) sel.cardIndex = index;
  } else if (item) {
    SelectTreeItem(tree, item);
  }
  return true;
}

void DeleteStoredCard(HWND main, uint32_t id) {
  WalletDocument& wallet = ContextOf(main).wallet;
  CardRecord record;
  if (!wallet.GetCardRecord(id, &record)) return;
  // The views change only once the card is gone from the file.
  if (!wallet.DeleteRecord(id, CARD_TAG)) return;
  HWND tree = CategoryTreeOf(main);
  if (HTREEITEM item = FindCardItem(tree, id)) RemoveTreeItem(tree, item);
  if (CardListShown(main)) RemoveListCard(CardListOf(main), id);
  Selection& sel = CurrentSelection(main);
  if (sel.cardId == id) {
    sel.cardId = 0;
    sel.cardItem = nullptr;
  }
}

// Shows the next card of a search; false when it is not in the tree.
void ShowNextCard(HWND main, uint32_t next) {
  HTREEITEM item = FindCardItem(CategoryTreeOf(main), next);
  // The window goes whether or not the next card was found, so a card without a tree item leaves
  // no card window open.
  DestroyCardWindow(ContextOf(main).cards);
  if (!item) return;
  Selection& sel = CurrentSelection(main);
  sel.cardId = next;
  sel.cardItem = item;
  if (ViewCardInCardWindow(main, next)) ShowInputPanel(false);
}

bool UnlockForCards(WalletDocument* wallet, HWND owner) {
  if (!wallet->IsLocked()) return true;
  return PasswordPrompt(owner, nullptr, wallet, PROMPT_UNLOCK) == 1;
}

}  // namespace

void AddCardWindowExtensions(ShellExtensions* parts) {
  parts->viewCard = [](HWND main, uint32_t cardId) { ViewCardInCardWindow(main, cardId); };
  parts->newCard = &NewCardInCardWindow;
}

void InstallCardWindowHost(AppContext& context) {
  // The host's functions keep this pointer and read the run's state at each call, so a changed
  // setting is seen without installing the host again.
  AppContext* run = &context;
  CardWindowHost host;
  host.wallet = [run]() -> WalletDocument* { return &run->wallet; };
  host.hyperlinksOn = [run] { return run->shell.hyperlinks != 0; };
  host.copiedValueSeconds = [run] { return run->shell.copiedValueSeconds; };
  host.dialEntry = [run]() -> PhoneMakeCallFn { return DialingAvailable(run->shell) ? run->shell.dialEntry : nullptr; };
  host.unlockWallet = [run](HWND owner) { return UnlockForCards(&run->wallet, owner); };
  AddSearchToCardWindowHost(context, &host);
  // Unlike the functions above, this is decided once: a beamCard handler added later would not
  // turn it on.
  host.beamAvailable = context.extensions.beamCard != nullptr;
  host.cardWindowChanged = [run](HWND sheet) { run->shell.cardWindow = sheet; };
  context.cards.host = host;
}

bool ViewCardInCardWindow(HWND main, uint32_t cardId) {
  AppContext& context = ContextOf(main);
  const CardLoadResult result = LoadCard(context.cards.model, context.wallet, cardId);
  if (result != CardLoadResult::Loaded) {
    ReportLoadFailure(main, cardId, result);
    return false;
  }
  ShowCardWindow(context.cards, main, false);
  return true;
}

void NewCardInCardWindow(HWND main, uint32_t categoryId, uint32_t cardTypeKey) {
  CardDefaults defaults;
  AppContext& context = ContextOf(main);
  context.wallet.GetSettings(nullptr, &defaults, nullptr);
  if (PrepareNewCard(context.cards.model, cardTypeKey, categoryId, DefaultsFrom(defaults)) != CardLoadResult::Loaded) {
    ResMessageBoxFormat(main, IDS_ERR_UNKNOWN_CARD_TYPE, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR, cardTypeKey);
    return;
  }
  ShowInputPanel(false);
  ShowCardWindow(context.cards, main, true);
}

int StoreEditedCard(HWND main, uint32_t* storedId) {
  *storedId = 0;
  CardModelState& model = ContextOf(main).cards.model;
  // A card that is beamed is shown again afterwards: it keeps its picture
  // and sound for the next OK.
  const bool again = model.pending.beamRequested != 0;
  CardRecord record;
  SecureBytes data;
  uint32_t length = 0;
  const StoreBuild built = BuildStoredCard(model, &record, &data, &length, again);
  // Having nothing to store counts as success, but *storedId stays 0.
  if (built == StoreBuild::Nothing) return 1;
  if (built == StoreBuild::Failed) return 0;
  const uint32_t id = ContextOf(main).wallet.SaveCard(record, length ? data.data() : nullptr);
  if (!id) return 0;
  const CardBuffer& b = model.buffer;
  // Must be read before the new id is written, because b refers to model.buffer itself. A new card
  // has cardId 0 here; if it is saved as 42, it is inserted into the views, and the next store of
  // the same model finds 42 and updates the item instead.
  const bool existed = b.cardId != 0;
  *storedId = id;
  // Shown again, the card is the stored one, not a second new card.
  model.buffer.cardId = id;
  if (existed) {
    UpdateStoredCard(main, id, b);
    return 1;
  }
  return InsertStoredCard(main, id, b) ? 1 : 0;
}

void OnCardWindowDone(HWND main, WPARAM code) {
  ShowInputPanel(false);
  if (static_cast<int>(code) != CARD_DONE_ACCEPTED) return;
  CardContext& cards = ContextOf(main).cards;
  // Only hidden for now, since the beam branch shows the same window again; the other path
  // destroys it.
  HideCardWindow(cards);
  uint32_t stored = 0;
  // The result is not used: it is also 0 for a saved card whose category is not in the tree, so
  // the steps below test the stored id.
  StoreEditedCard(main, &stored);
  if (cards.model.pending.beamRequested && stored) {
    // Taken only after storing, because StoreEditedCard reads beamRequested to decide what the
    // model keeps.
    TakeBeamRequest(cards.model);
    Selection& sel = CurrentSelection(main);
    // The beam handler sends whichever card the selection names, so this has to be set before the
    // call.
    sel.cardId = stored;
    if (auto beam = ContextOf(main).extensions.beamCard) beam(main);
    // With the window up again, a delete, the next card and the exit wait until it reports done
    // once more.
    ReshowCardWindow(cards);
    return;
  }
  TakeBeamRequest(cards.model);
  // The request is taken before stored is tested, so it is used up even when there is no card to
  // delete.
  if (TakeDeleteRequest(cards.model) && stored) DeleteStoredCard(main, stored);
  const uint32_t next = TakeNextCard(cards.model);
  if (next)
    ShowNextCard(main, next);
  else
    DestroyCardWindow(cards);
  // An exit asked for while the card was open comes last, and is posted so that this handler
  // returns first.
  if (ContextOf(main).shell.closing) PostMessageW(main, MSG_EXIT, 0, 0);
}

}  // namespace sb
