// The sound page (page 4 of the card window, template 545): choose or
// remove the card's sound, play and stop it, and whether it plays when the
// card opens.
#include <windows.h>
#include <prsht.h>

#include "cards/card_commands.h"
#include "cards/card_context.h"
#include "cards/card_pages.h"
#include "cards/card_picture.h"
#include "cards/card_services.h"
#include "cards/glyph_buttons.h"
#include "card_model/card_buffer.h"
#include "cards/page_ids.h"
#include "dialogs/file_picker.h"
#include "platform/menu_bar.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"

namespace sb {

namespace {

constexpr int kLabelFont = 7;
// These controls act on an attached sound, so ShowState greys them out when the card has none. The
// choose button is left out of the list because it must still work on a card without a sound.
constexpr UINT kSoundControls[] = {IDC_SOUND_AUTO_PLAY, IDC_SOUND_PLAY, IDC_SOUND_REMOVE, IDC_SOUND_STOP};

SoundAttachment& Sound(CardContext& cards) { return cards.model.sound; }

// The menu bar's Play sound button follows the attachment.
void UpdatePlayButton(HWND page) {
  CardContext& cards = CardContextOf(page);
  // A page without a menu bar is passed over.
  if (HWND bar = MenuBarOf(page)) MenuBarEnableButton(bar, CMD_CARD_PLAY_SOUND, Sound(cards).Present());
}

// Rebuilds what the page shows from the card's model and keeps no state of its own. OnChoose and
// OnRemove therefore end with it, and so does each activation of the page.
void ShowState(HWND page) {
  CardContext& cards = CardContextOf(page);
  const bool present = Sound(cards).Present();
  SetDlgItemTextW(page, IDC_SOUND_NAME, present ? W(Sound(cards).name.c_str()) : W(ResText(IDS_NO_SOUND)));
  for (UINT id : kSoundControls) EnableWindow(GetDlgItem(page, id), present);
  // Without a sound the box shows unchecked whatever autoPlay holds; the stored flag is not
  // changed here.
  CheckDlgButton(page, IDC_SOUND_AUTO_PLAY, present && Sound(cards).autoPlay ? BST_CHECKED : BST_UNCHECKED);
  UpdatePlayButton(page);
}

void OnInit(HWND page) {
  for (UINT id : {IDC_MEDIA_LABEL, IDC_SOUND_PLAY_LABEL, IDC_SOUND_OPTIONS_LABEL})
    SendDlgItemMessageW(page, id, WM_SETFONT, reinterpret_cast<WPARAM>(GetAppFont(kLabelFont)), FALSE);
  ShowState(page);
}

void OnChoose(HWND page) {
  wchar_t path[kPickedPathChars] = L"";
  // A cancelled picker leaves both the card and the page as they were.
  if (!PickFile(page, PickKind::Sounds, path)) return;
  // Stops a playing sound before its bytes go.
  LoadSoundFile(CardContextOf(page), path);
  // Runs whatever became of the load, so the name and buttons match what the model holds now.
  ShowState(page);
}

void OnRemove(HWND page) {
  // Playback has to end before EmptySound drops the sound it may still be using.
  StopCardSound(CardContextOf(page));
  EmptySound(CardContextOf(page).model);
  ShowState(page);
}

INT_PTR OnCommand(HWND page, UINT id, WPARAM wParam, LPARAM lParam) {
  CardContext& cards = CardContextOf(page);
  NoteActivity();
  switch (id) {
    case IDC_SOUND_CHOOSE: OnChoose(page); return TRUE;
    case IDC_SOUND_REMOVE: OnRemove(page); return TRUE;
    case IDC_SOUND_PLAY: PlayCardSound(CardContextOf(page)); return TRUE;
    case IDC_SOUND_STOP: StopCardSound(CardContextOf(page)); return TRUE;
    case IDC_SOUND_AUTO_PLAY:
      Sound(cards).autoPlay = IsDlgButtonChecked(page, IDC_SOUND_AUTO_PLAY) == BST_CHECKED;
      return TRUE;
  }
  return SharedPageMessage(page, WM_COMMAND, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
}

INT_PTR OnDrawItem(const DRAWITEMSTRUCT* item) {
  // FALSE tells the dialog manager that the item was not drawn here.
  if (item->CtlID != IDC_SOUND_PLAY && item->CtlID != IDC_SOUND_STOP) return FALSE;
  DrawGlyphButton(item, item->CtlID == IDC_SOUND_PLAY ? kGlyphPlay : kGlyphStop, nullptr, false);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK SoundPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // The context must be attached before OnInit, because ShowState looks it up through the page
      // window.
      AdoptPageCardContext(page, lParam);
      OnInit(page);
      return TRUE;
    case WM_DRAWITEM:
      return OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND:
      return OnCommand(page, LOWORD(wParam), wParam, lParam);
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        // The shared handler is given the menu bar's id and runs first, so ShowState has the last
        // word on the bar's Play sound button. Its result is kept and returned as the answer to
        // the notification.
        const INT_PTR r = SharedPageMessage(page, msg, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
        ShowState(page);
        return r;
      }
      break;
  }
  return SharedPageMessage(page, msg, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
}

}  // namespace sb
