#include "dialogs/find_card_dialog.h"

#include <commctrl.h>

#include <string>

#include "dialogs/dialog_common.h"
#include "dialogs/dialog_ids.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/card_search.h"
#include "store/card_types.h"
#include "store/wallet_document.h"
#include "ui/activity.h"
#include "ui/resources.h"

namespace sb {

namespace {

// The edit is limited to this length and the read buffer holds one more for the terminator, so a
// full field is read without a cut.
constexpr int kFindTextChars = 63;

// Lives as long as the modal call in FindCard; the wallet is borrowed from the caller and is not
// released here.
struct FindState {
  WalletDocument* wallet;
  ShellActivateInfo shell;
};

// Null until WM_INITDIALOG has stored the pointer, and a dialog gets some messages before that
// one, so its users test the result.
FindState* StateOf(HWND dlg) { return reinterpret_cast<FindState*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

HWND ListOf(HWND dlg) { return GetDlgItem(dlg, IDC_FIND_LIST); }

// The built-in type's name, the custom form's, or the text for a form that
// is not loaded.
std::wstring TypeNameOf(uint32_t key) {
  CardTypeView view;
  if (!ResolveCardType(key, &view)) return L"Unknown custom card";
  if (view.custom) return ToW(view.nameText);
  return DialogText(view.nameId);
}

void ShowResults(HWND dlg, bool show) {
  ShowWindow(ListOf(dlg), show ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dlg, IDC_FIND_LABEL), show ? SW_SHOW : SW_HIDE);
}

// The list is virtual (LVS_OWNERDATA): it holds only the number of rows and
// asks for the rows it draws, so a fill costs the same for one result as for
// 100,000, and the rows' texts live only in the search's results. The list
// is told a new count once, not emptied first, and not told the count it
// has (the rows are only drawn again): under Wine each count it is told
// costs 5-10 ms of scroll bar and frame updates on a real display. An old
// selection needs no visit of the rows: the list selects one row at a
// time, and the search selects its first.
void FillList(HWND dlg) {
  HWND list = ListOf(dlg);
  const int count = (int)ResultCount();
  if (ListView_GetItemCount(list) == count) {
    InvalidateRect(list, nullptr, TRUE);
    return;
  }
  ListView_SetItemCountEx(list, count, LVSICF_NOSCROLL);
  FitPickerColumn(list);  // a scroll bar may have come or gone
}

// The text and icon of one row as the list asks for them.
void AnswerRow(NMLVDISPINFOW* info) {
  LVITEMW& item = info->item;
  const SearchResult* r = ResultAt(item.iItem);
  if (item.mask & LVIF_TEXT) {
    // Joined, not formatted: a name may hold a '%'.
    const std::wstring row = r ? ToW(FixedText(r->name)) + L" (" + TypeNameOf(r->cardTypeKey) + L")" : L"";
    CopyText(item.pszText, item.cchTextMax > 0 ? (size_t)item.cchTextMax : 0, row.c_str());
  }
  if (item.mask & LVIF_IMAGE) item.iImage = r ? (int)r->icon : -1;
  if (item.mask & LVIF_PARAM) item.lParam = r ? (LPARAM)r->cardId : 0;
}

// One character is enough to enable the button, a blank included. OnFind relies on this state
// instead of testing the text again.
void UpdateFindButton(HWND dlg) {
  EnableWindow(GetDlgItem(dlg, IDC_FIND_BUTTON), GetWindowTextLengthW(GetDlgItem(dlg, IDC_FIND_TEXT)) > 0);
}

void OnInit(HWND dlg, FindState* state) {
  SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)state);
  InitShellActivateInfo(&state->shell);
  InitDeviceDialog(dlg, IDD_FIND_CARD);
  wchar_t heading[64] = {};
  GetDlgItemTextW(dlg, IDC_PICK_TITLE, heading, 64);
  SetTitleLine(dlg, heading);
  HWND edit = GetDlgItem(dlg, IDC_FIND_TEXT);
  SendMessageW(edit, EM_LIMITTEXT, kFindTextChars, 0);
  SetDlgItemTextW(dlg, IDC_FIND_LABEL, DialogText(IDS_FIND_PROMPT));
  HWND list = ListOf(dlg);
  FitPickerList(dlg, list);
  SetupPickerList(list);
  // Reopened over earlier results: they stay under the text that found them.
  const bool earlier = ResultCount() > 0;
  if (earlier) {
    SetWindowTextW(edit, W(SearchedText().c_str()));
    SetDlgItemTextW(dlg, IDC_FIND_LABEL, DialogText(IDS_FIND_FOUND));
    FillList(dlg);
  }
  ShowResults(dlg, earlier);
  UpdateFindButton(dlg);
  SetFocus(edit);
}

void OnFind(HWND dlg) {
  FindState* state = StateOf(dlg);
  // A disabled button means an empty field, so the call ends here, before the earlier results are
  // cleared.
  if (!state || !IsWindowEnabled(GetDlgItem(dlg, IDC_FIND_BUTTON))) return;
  wchar_t text[kFindTextChars + 1] = {};
  GetDlgItemTextW(dlg, IDC_FIND_TEXT, text, kFindTextChars + 1);
  // The old results go first, so the count below speaks of this search; after a search without a
  // hit, the next opening shows no list.
  ClearResults();
  SearchCards(std::u16string(U(text)), *state->wallet);
  FillList(dlg);
  const bool found = ResultCount() > 0;
  ShowResults(dlg, found);
  if (found) {
    SetDlgItemTextW(dlg, IDC_FIND_LABEL, DialogText(IDS_FIND_FOUND));
    // With the first row selected, OK can choose a card at once.
    SelectPickerRow(ListOf(dlg), 0);
  } else {
    ResMessageBox(dlg, IDS_FIND_NONE, IDS_CAPTION_FIND, MB_OK | MB_ICONINFORMATION);
    SetFocus(GetDlgItem(dlg, IDC_FIND_TEXT));
  }
}

void EndWithRow(HWND dlg, int row) {
  const SearchResult* r = ResultAt(row);
  if (r) SetSearchPosition(row);  // Find next goes on from the card opened
  EndDialog(dlg, r ? (INT_PTR)r->cardId : 0);
}

INT_PTR OnCommand(HWND dlg, WORD id, WORD code) {
  NoteActivity();
  switch (id) {
    case IDC_FIND_TEXT:
      if (code == EN_CHANGE) UpdateFindButton(dlg);
      return TRUE;
    case IDC_FIND_BUTTON:
      OnFind(dlg);
      return TRUE;
    case IDOK:
      EndWithRow(dlg, PickerSelectedRow(ListOf(dlg)));
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, 0);
      return TRUE;
  }
  return FALSE;
}

INT_PTR OnNotify(HWND dlg, const NMHDR* hdr) {
  if (hdr && hdr->idFrom == IDC_FIND_LIST && hdr->code == LVN_GETDISPINFOW) {
    AnswerRow(reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(hdr)));
    return TRUE;
  }
  const int row = PickerTappedRow(ListOf(dlg), hdr);
  if (row < 0) return FALSE;
  NoteActivity();
  EndWithRow(dlg, row);
  return TRUE;
}

INT_PTR CALLBACK FindProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dlg, reinterpret_cast<FindState*>(lParam));
      return FALSE;  // the focus is in the text already
    case WM_ACTIVATE:
    case WM_SETTINGCHANGE:
      if (FindState* state = StateOf(dlg)) HandleShellMessage(dlg, msg, wParam, lParam, &state->shell);
      return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return DialogColours(dlg, msg, wParam, lParam, false);
    case WM_SIZE:
      FitPickerList(dlg, ListOf(dlg));
      return FALSE;
    case WM_NOTIFY:
      return OnNotify(dlg, reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      return OnCommand(dlg, LOWORD(wParam), HIWORD(wParam));
  }
  return FALSE;
}

}  // namespace

uint32_t FindCard(HWND owner, WalletDocument& wallet) {
  FindState state = {};
  state.wallet = &wallet;
  const INT_PTR id = ResDialog(IDD_FIND_CARD, owner, FindProc, (LPARAM)&state);
  // Zero and negative results both become 0, so the caller has a single value for "no card".
  return id > 0 ? (uint32_t)id : 0;
}

}  // namespace sb
