// What the five pages of the card window share.
#include "cards/card_pages.h"

#include <commctrl.h>
#include <prsht.h>

#include "cards/card_commands.h"
#include "cards/card_context.h"
#include "cards/card_host.h"
#include "cards/card_picture.h"
#include "cards/card_services.h"
#include "cards/card_sheet.h"
#include "card_model/card_buffer.h"
#include "platform/menu_bar.h"
#include "res/resource.h"
#include "store/wallet_document.h"

namespace sb {

namespace {

int PageIndex(HWND page) {
  HWND sheet = GetParent(page);
  return sheet ? static_cast<int>(PropSheet_HwndToIndex(sheet, page)) : -1;
}

bool FindAvailable(const CardContext& cards) { return cards.host.findCard != nullptr; }
// Both handlers are tested before the count is asked for, because calling an empty std::function
// throws.
bool FindNextAvailable(const CardContext& cards) {
  return cards.host.findNextCard && cards.host.searchResultCount && cards.host.searchResultCount() > 0;
}

// Find and Find next need an unlocked wallet: the search reads every card.
bool UnlockedForSearch(HWND page) {
  const CardWindowHost& host = CardContextOf(page).host;
  WalletDocument* wallet = host.wallet ? host.wallet() : nullptr;
  // No wallet, or an unlocked one, passes without a prompt. A locked wallet with no unlock handler
  // refuses the search.
  if (!wallet || !wallet->IsLocked()) return true;
  return host.unlockWallet && host.unlockWallet(page);
}

void OnFind(HWND page) {
  CardContext& cards = CardContextOf(page);
  // Tested again here rather than relying on the greyed menu item, and before the unlock prompt,
  // so nobody is asked for a password when there is no search.
  if (!FindAvailable(cards) || !UnlockedForSearch(page)) return;
  const uint32_t id = cards.host.findCard(page);
  if (!id) return;
  // The chosen id has to be in `pending` before ApplyCardWindow runs. An id of 0 has already
  // returned above, leaving the window and its pending requests untouched.
  cards.model.pending.nextCardId = id;
  ApplyCardWindow(cards);
}

// Takes the same path as OnFind without a dialog. The result count is not looked at here; when
// there is no next card, the handler's 0 ends the command.
void OnFindNext(HWND page) {
  CardContext& cards = CardContextOf(page);
  if (!cards.host.findNextCard || !UnlockedForSearch(page)) return;
  const uint32_t id = cards.host.findNextCard();
  if (!id) return;
  cards.model.pending.nextCardId = id;
  ApplyCardWindow(cards);
}

void OnDelete(HWND page) {
  // Pages after kDisplayPage ignore the command, and do so before the question is shown.
  if (PageIndex(page) > kDisplayPage) return;
  if (ResMessageBox(page, IDS_ASK_DELETE_THIS_CARD, IDS_CAPTION_DELETE, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  CardContext& cards = CardContextOf(page);
  cards.model.pending.deleteRequested = 1;
  ApplyCardWindow(cards);
}

// Beaming stores a new card first; a new card that holds nothing yet would
// be neither stored nor beamed, so the menu offers it only once something
// was entered (the text under edit counts).
bool BeamableCard(const CardContext& cards, HWND textBox) {
  if (!cards.host.beamAvailable) return false;
  if (cards.model.buffer.cardId != 0 || CardChangedSinceOpening(cards.model)) return true;
  // Text still being typed may not have reached the model, so the box itself is asked.
  return textBox && IsWindowVisible(textBox) && GetWindowTextLengthW(textBox) > 0;
}

void OnBeam(CardContext& cards) {
  if (!cards.host.beamAvailable) return;
  // Only records the request; no beaming is done here.
  cards.model.pending.beamRequested = 1;
  ApplyCardWindow(cards);
}

// A hidden box counts as no box, so commands cannot change text the user does not see.
bool TextBoxUsable(HWND textBox) { return textBox && IsWindowVisible(textBox); }

// The messages are posted, not sent, so the box acts on them after this command has returned. The
// range 0 to -1 in EM_SETSEL selects the whole text.
void OnTextCommand(HWND textBox, UINT command) {
  if (!TextBoxUsable(textBox)) return;
  switch (command) {
    case CMD_CARD_UNDO: PostMessageW(textBox, WM_UNDO, 0, 0); break;
    case CMD_CARD_CUT: PostMessageW(textBox, WM_CUT, 0, 0); break;
    case CMD_CARD_COPY: PostMessageW(textBox, WM_COPY, 0, 0); break;
    case CMD_CARD_PASTE: PostMessageW(textBox, WM_PASTE, 0, 0); break;
    case CMD_CARD_CLEAR: PostMessageW(textBox, WM_CLEAR, 0, 0); break;
    case CMD_CARD_SELECT_ALL: PostMessageW(textBox, EM_SETSEL, 0, -1); break;
  }
}

void OnInsertNow(HWND textBox, bool time) {
  if (!TextBoxUsable(textBox)) return;
  wchar_t text[128];
  NowText(time, text, 128);
  // Sent, not posted, because `text` lives only until this function returns. The text replaces the
  // selection, or goes in at the caret when there is none, and TRUE lets the user undo it.
  SendMessageW(textBox, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

// EnableMenuItem changes nothing for an id the menu does not have, so InitSharedMenu can serve
// menus that lack some of the commands.
void EnableItem(HMENU menu, UINT command, bool enable) {
  EnableMenuItem(menu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

HWND CreatePageMenuBar(HWND page, UINT menuBarId) {
  NoteActivity();
  // Removes an earlier bar first, so repeated activation does not pile up bars on the page.
  DestroyPageMenuBar(page);
  HWND bar = CreateMenuBar(page, ResourceInstance(), menuBarId, IDB_CARD_MENUBAR, kCardBarImages);
  if (!bar) return nullptr;
  // Both button states are read once, as the bar is made; a later change of the card's sound does
  // not reach the button through this function.
  MenuBarEnableButton(bar, CMD_CARD_PLAY_SOUND, CardContextOf(page).model.sound.Present());
  MenuBarEnableButton(bar, CMD_CARD_FIND, FindAvailable(CardContextOf(page)));
  return bar;
}

// Asks again after each removal until no bar is left, which relies on MenuBarOf no longer
// returning a destroyed bar.
void DestroyPageMenuBar(HWND page) {
  while (HWND bar = MenuBarOf(page)) DestroyMenuBar(bar);
}

// True means the command was recognised, not that it had an effect: a text command with a null
// `textBox` does nothing and still returns true.
bool HandleSharedCommand(HWND page, UINT command, HWND textBox) {
  switch (command) {
    case CMD_CARD_FIND: OnFind(page); return true;
    case CMD_CARD_FIND_NEXT: OnFindNext(page); return true;
    case CMD_CARD_DELETE: OnDelete(page); return true;
    case CMD_CARD_BEAM: OnBeam(CardContextOf(page)); return true;
    case CMD_CARD_PLAY_SOUND: PlayCardSound(CardContextOf(page)); return true;
    case CMD_CARD_CANCEL: CancelCardWindowAsking(page); return true;
    case CMD_CARD_UNDO:
    case CMD_CARD_CUT:
    case CMD_CARD_COPY:
    case CMD_CARD_PASTE:
    case CMD_CARD_CLEAR:
    case CMD_CARD_SELECT_ALL:
      OnTextCommand(textBox, command);
      return true;
    case CMD_CARD_INSERT_DATE: OnInsertNow(textBox, false); return true;
    case CMD_CARD_INSERT_TIME: OnInsertNow(textBox, true); return true;
  }
  return false;
}

void InitSharedMenu(HWND page, HMENU menu, HWND textBox) {
  const CardContext& cards = CardContextOf(page);
  EnableItem(menu, CMD_CARD_FIND, FindAvailable(cards));
  EnableItem(menu, CMD_CARD_FIND_NEXT, FindNextAvailable(cards));
  EnableItem(menu, CMD_CARD_BEAM, BeamableCard(cards, textBox));
  const bool usable = TextBoxUsable(textBox);
  // Zeros stand for no selection when the box is not usable and is not asked. A bare caret at 5
  // gives start 5 and end 5, so Cut, Copy and Clear are greyed; 4 and 9 enable them.
  DWORD start = 0, end = 0;
  if (usable) SendMessageW(textBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool selection = usable && end > start;
  EnableItem(menu, CMD_CARD_UNDO, usable && SendMessageW(textBox, EM_CANUNDO, 0, 0));
  EnableItem(menu, CMD_CARD_CUT, selection);
  EnableItem(menu, CMD_CARD_COPY, selection);
  EnableItem(menu, CMD_CARD_CLEAR, selection);
  EnableItem(menu, CMD_CARD_PASTE, usable && IsClipboardFormatAvailable(CF_UNICODETEXT));
  EnableItem(menu, CMD_CARD_SELECT_ALL, usable);
  EnableItem(menu, CMD_CARD_INSERT_DATE, usable);
  EnableItem(menu, CMD_CARD_INSERT_TIME, usable);
}

INT_PTR SharedPageMessage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, UINT menuBarId, HWND textBox) {
  switch (msg) {
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == PSN_SETACTIVE) {
        PlaceCardPage(page);
        CreatePageMenuBar(page, menuBarId);
        // A dialog procedure's TRUE says only that the message was handled; the answer the sheet
        // reads is in DWLP_MSGRESULT. Here 0 accepts the activation, and FALSE below lets the page
        // be left.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      if (hdr->code == PSN_KILLACTIVE) {
        DestroyPageMenuBar(page);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      NoteActivity();
      // Only the id is looked at, not the notification code in the high word, so a page's control
      // must not share an id with a shared command.
      return HandleSharedCommand(page, LOWORD(wParam), textBox) ? TRUE : FALSE;
    case WM_INITMENUPOPUP:
      InitSharedMenu(page, reinterpret_cast<HMENU>(wParam), textBox);
      return TRUE;
    case WM_SIZE:
      return FALSE;
  }
  return FALSE;
}

void NowText(bool time, wchar_t* out, int capacity) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Keeps the result a valid empty string if formatting fails, so `capacity` must be at least 1.
  out[0] = 0;
  if (time)
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, out, capacity);
  else
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, out, capacity);
}

}  // namespace sb
