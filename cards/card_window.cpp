// The card window's sheet: creation, the device layout (full screen, tabs at
// the bottom, no buttons of its own) and the shell's operations on it.
#include "cards/card_window.h"

#include <commctrl.h>
#include <prsht.h>

#include "cards/card_commands.h"
#include "cards/card_context.h"
#include "cards/card_host.h"
#include "cards/card_pages.h"
#include "cards/card_picture.h"
#include "cards/card_services.h"
#include "cards/card_sheet.h"
#include "cards/fields_page.h"
#include "card_model/card_buffer.h"
#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/menu_bar.h"
#include "platform/shell.h"
#include "res/resource.h"

namespace sb {

namespace {

constexpr UINT_PTR kSheetSubclassId = 0x43415244;  // "CARD"
constexpr int kApplyNowButton = 0x3021;

void NotifyHost(CardContext& cards, HWND sheet) {
  if (cards.host.cardWindowChanged) cards.host.cardWindowChanged(sheet);
}

// The tab control is sized before the page is placed, because PlaceCardPage derives the page's
// rectangle from the tab control's client area.
void LayoutSheet(HWND sheet) {
  RECT rc;
  GetClientRect(sheet, &rc);
  if (HWND tab = PropSheet_GetTabControl(sheet)) {
    // Five tabs of one width share the screen's width, so none scrolls away.
    const int count = TabCtrl_GetItemCount(tab);
    // On a screen 240 pixels wide, five tabs get (240 - 4) / 5 = 47 pixels each. The test keeps an
    // empty tab control from causing a division by zero.
    if (count > 0) TabCtrl_SetItemSize(tab, (rc.right - 4) / count, 20);
    SetWindowPos(tab, HWND_BOTTOM, 0, 0, rc.right, rc.bottom, SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  if (HWND page = PropSheet_GetCurrentPageHwnd(sheet)) PlaceCardPage(page);
}

// The sheet as a device window: no frame, no buttons, tabs at the bottom in
// one row, as wide and high as the screen above the menu bar.
void MakeDeviceSheet(HWND sheet) {
  const int buttons[] = {IDOK, IDCANCEL, kApplyNowButton, IDHELP};
  for (int id : buttons)
    if (HWND b = GetDlgItem(sheet, id)) ShowWindow(b, SW_HIDE);
  if (HWND tab = PropSheet_GetTabControl(sheet)) {
    LONG_PTR style = GetWindowLongPtrW(tab, GWL_STYLE);
    // TabCtrl_SetItemSize sets the width only of TCS_FIXEDWIDTH tabs, so the widths computed in
    // LayoutSheet depend on this style.
    SetWindowLongPtrW(tab, GWL_STYLE, (style | TCS_BOTTOM | TCS_FIXEDWIDTH) & ~static_cast<LONG_PTR>(TCS_MULTILINE));
    TabCtrl_SetPadding(tab, 2, 3);
  }
  ShellInitDialog(sheet, SHELL_DIALOG_OK_BUTTON | SHELL_DIALOG_FULLSCREEN);
  LayoutSheet(sheet);
}

LRESULT CALLBACK SheetProc(HWND sheet, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  CardContext* cards = FindCardContext(sheet);
  if (!cards) return DefSubclassProc(sheet, msg, wParam, lParam);
  switch (msg) {
    case WM_COMMAND:
      // The title bar's OK applies every page and leaves the sheet alive,
      // so the shell can hide it, store the card and show it again.
      if (LOWORD(wParam) == IDOK && HIWORD(wParam) == 0) {
        NoteActivity();
        ApplyCardWindow(*cards);
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        CancelCardWindow(*cards);
        return 0;
      }
      break;
    case WM_SIZE: {
      LRESULT r = DefSubclassProc(sheet, msg, wParam, lParam);
      LayoutSheet(sheet);
      return r;
    }
    case WM_ACTIVATE:
      ShellHandleActivate(sheet, wParam, lParam, &cards->sheet.activate);
      break;
    case WM_SETTINGCHANGE:
      if (ShellHandleSettingChange(sheet, wParam, lParam, &cards->sheet.activate)) return 0;
      break;
    case WM_CLOSE:
      CancelCardWindow(*cards);
      return 0;
    case MSG_DESTROY_CARD_SHEET:
      DestroyCardWindow(*cards);
      return 0;
    case WM_NCDESTROY:
      RemoveWindowSubclass(sheet, &SheetProc, id);
      LendCardContext(sheet, nullptr);
      if (cards->sheet.sheet == sheet) {
        cards->sheet.sheet = nullptr;
        cards->sheet.shown = false;
        NotifyHost(*cards, nullptr);
      }
      break;
  }
  return DefSubclassProc(sheet, msg, wParam, lParam);
}

int CALLBACK SheetCallback(HWND sheet, UINT msg, LPARAM) {
  if (msg != PSCB_INITIALIZED) return 0;
  if (CardContext* cards = FindCardContext(sheet)) cards->sheet.sheet = sheet;
  SetWindowTextW(sheet, kCardWindowText);
  ShellSetTitle(sheet, ResString(IDS_TITLE));
  CreateEmptyMenuBar(sheet);
  SetWindowSubclass(sheet, &SheetProc, kSheetSubclassId, 0);
  // Laid out for the device while still hidden: the first page is then made
  // at its final size, and nothing on the screen is moved or redrawn twice.
  MakeDeviceSheet(sheet);
  return 0;
}

}  // namespace

HWND CreateCardWindow(CardContext& cards, HWND owner, int startPage) {
  if (startPage < 0 || startPage >= kCardPageCount) startPage = 0;
  static const DLGPROC procs[kCardPageCount] = {&FieldsPageProc, &NotesPageProc, &DisplayPageProc,
                                                &PicturePageProc, &SoundPageProc};
  const UINT templates[kCardPageCount] = {
      IDD_CARD_FIELDS, IDD_CARD_NOTES,
      DisplayPageTemplate(),
      IDD_CARD_PICTURE, IDD_CARD_SOUND};
  PROPSHEETPAGEW pages[kCardPageCount] = {};
  for (int i = 0; i < kCardPageCount; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGEW);
    pages[i].hInstance = ResourceInstance();
    pages[i].pszTemplate = MAKEINTRESOURCEW(templates[i]);
    pages[i].pfnDlgProc = procs[i];
    pages[i].lParam = reinterpret_cast<LPARAM>(&cards);  // the pages lend it to the sheet
  }
  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_MODELESS | PSH_USECALLBACK | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = owner;
  header.hInstance = ResourceInstance();
  header.pszCaption = kCardWindowText;
  header.nPages = kCardPageCount;
  header.nStartPage = static_cast<UINT>(startPage);
  header.ppsp = pages;
  header.pfnCallback = &SheetCallback;
  InitShellActivateInfo(&cards.sheet.activate);
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
  if (!sheet || sheet == reinterpret_cast<HWND>(-1)) {
    cards.sheet.sheet = nullptr;
    return nullptr;
  }
  LendCardContext(sheet, &cards);
  cards.sheet.sheet = sheet;
  ShowWindow(sheet, SW_SHOW);
  cards.sheet.shown = true;
  NotifyHost(cards, sheet);
  if (cards.model.sound.Present() && cards.model.sound.autoPlay) PlayCardSound(cards);
  return sheet;
}

bool CardWindowShown(const CardContext& cards) { return CardWindowHandle(cards) && cards.sheet.shown; }

void ShowCardWindow(CardContext& cards, HWND owner, bool newCard) {
  BeginCardWindowOpening(cards.model, newCard);
  PrepareCardPicture(cards);  // the photo decodes while the sheet is made
  cards.sheet.owner = owner;
  HWND sheet = CardWindowHandle(cards);
  if (!sheet) {
    CreateCardWindow(cards, owner, kFieldsPage);
    return;
  }
  // The page flags are clear, so leaving the current page copies nothing of
  // the previous card into the model that now holds the new one.
  PropSheet_SetCurSel(sheet, nullptr, kFieldsPage);
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  if (page && PropSheet_HwndToIndex(sheet, page) == kFieldsPage && !cards.model.view.pageFilled[kFieldsPage])
    RefreshFieldsPage(page);
  ShellFitToScreen(sheet);
  ShowWindow(sheet, SW_SHOW);
  cards.sheet.shown = true;
  SetForegroundWindow(sheet);
  SetActiveWindow(sheet);
  if (HWND page = PropSheet_GetCurrentPageHwnd(sheet)) SetFocus(GetDlgItem(page, IDC_CARD_LIST));
  if (cards.model.sound.Present() && cards.model.sound.autoPlay) PlayCardSound(cards);
}

void BringCardWindowForward(CardContext& cards) {
  HWND sheet = CardWindowHandle(cards);
  if (sheet && cards.sheet.shown) {
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(sheet) | 1));
    SetForegroundWindow(sheet);
    SetActiveWindow(sheet);
  }
  EndFieldsPageEdit(cards);
}

void ReshowCardWindow(CardContext& cards) {
  HWND sheet = CardWindowHandle(cards);
  if (!sheet) return;
  ShowWindow(sheet, SW_SHOW);
  cards.sheet.shown = true;
  SetForegroundWindow(sheet);
  SetActiveWindow(sheet);
}

void HideCardWindow(CardContext& cards) {
  StopCardSound(cards);
  HWND sheet = CardWindowHandle(cards);
  if (sheet) ShowWindow(sheet, SW_HIDE);
  cards.sheet.shown = false;
  if (HWND owner = cards.sheet.owner) {
    SetForegroundWindow(owner);
    SetActiveWindow(owner);
  }
}

void DestroyCardWindow(CardContext& cards) {
  StopCardSound(cards);
  if (HWND sheet = CardWindowHandle(cards)) {
    cards.sheet.sheet = nullptr;
    DestroyWindow(sheet);
    NotifyHost(cards, nullptr);
  }
  cards.sheet.sheet = nullptr;
  cards.sheet.shown = false;
  ResetCardBuffer(cards.model);
  EmptyPicture(cards.model);
  EmptySound(cards.model);
}

}  // namespace sb
