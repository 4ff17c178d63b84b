// The Custom forms page (513): whether to use a custom card forms file, and
// which of the ".ccd" files in the program's folder.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dialogs/options_ids.h"
#include "dialogs/options_pages.h"
#include "platform/dialog_tag.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "ui/activity.h"
#include "ui/owners.h"

namespace sb {
namespace options {

namespace {

// The size of the stored name with its terminator, so a name has at most 259 characters.
constexpr int kFormsNameChars = 260;

// FindFirstFileW reports failure as INVALID_HANDLE_VALUE, not null, and its handle must be closed
// with FindClose, so the owner needs its own empty value and release.
struct FindTraits {
  using Handle = HANDLE;
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE h) { FindClose(h); }
};
using FindOwner = UniqueHandle<FindTraits>;

CustomFormsSettings& FormsOf(HWND page) { return PageContextOf(page)->copies->forms; }
HWND ListOf(HWND page) { return GetDlgItem(page, IDC_OPT_FORMS_LIST); }

// Adds every "*.ccd" file of the folder in the order the platform finds
// them; returns the row whose name is `marked` (without regard to case), or
// -1, through `markedRow`. Returns the number of rows.
int ListFormsFiles(HWND list, const std::wstring& folder, const wchar_t* marked, int* markedRow) {
  *markedRow = -1;
  std::wstring pattern = folder;
  // Adds the separator only where it is missing: "\Apps" and "\Apps\" both give "\Apps\*.ccd". An
  // empty folder leaves the bare pattern.
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L"*.ccd";
  WIN32_FIND_DATAW found = {};
  FindOwner find(FindFirstFileW(pattern.c_str(), &found));
  if (!find) return 0;
  int rows = 0;
  do {
    // In a do loop, continue goes to the condition, so the next file is still fetched.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const int row = (int)SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)found.cFileName);
    // The list answers with a negative number when it cannot take the text; such a file is not
    // counted.
    if (row < 0) continue;
    ++rows;
    if (*markedRow < 0 && lstrcmpiW(found.cFileName, marked) == 0) *markedRow = row;
  } while (FindNextFileW(find.get(), &found));
  return rows;
}

// Copies the selected name into the settings. Without a selection, or when the length cannot be
// read, the stored name stays as it was.
void StoreListText(HWND page) {
  HWND list = ListOf(page);
  const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return;
  const LRESULT len = SendMessageW(list, CB_GETLBTEXTLEN, sel, 0);
  if (len < 0) return;
  // CB_GETLBTEXT writes a terminator that the reported length leaves out, so the buffer has one
  // place more, which is cut off again afterwards.
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  SendMessageW(list, CB_GETLBTEXT, sel, (LPARAM)&text[0]);
  text.resize(static_cast<size_t>(len));
  SetFixedText(FormsOf(page).formsFileName, ToU(text.substr(0, kFormsNameChars - 1)));
}

void OnInit(HWND page) {
  TagDialogTemplate(page, IDD_OPTIONS_CUSTOM_FORMS);
  CustomFormsSettings& f = FormsOf(page);
  HWND list = ListOf(page);
  // Ends the stored name before it is read as a string, so that a full buffer cannot be read past
  // its end.
  f.formsFileName[kFormsNameChars - 1] = 0;
  int marked = -1;
  const int rows = ListFormsFiles(list, PageContextOf(page)->env->programFolder, W(f.formsFileName), &marked);
  HWND check = GetDlgItem(page, IDC_OPT_USE_FORMS);
  // The placeholder row must not become a file name. With the list and the check box both
  // disabled, the user cannot reach StoreListText; the stored name itself is left alone.
  if (rows == 0) {
    SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)L"<no files found>");
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    EnableWindow(list, FALSE);
    CheckDlgButton(page, IDC_OPT_USE_FORMS, BST_UNCHECKED);
    EnableWindow(check, FALSE);
    f.useCustomForms = 0;
    return;
  }
  // Only the value 1 counts as on.
  const bool use = f.useCustomForms == 1;
  CheckDlgButton(page, IDC_OPT_USE_FORMS, use ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(list, use);
  // When the stored file is not in the folder, no row is selected and the name stays stored until
  // the user makes a choice.
  if (use && marked >= 0) SendMessageW(list, CB_SETCURSEL, marked, 0);
}

void OnUseForms(HWND page) {
  CustomFormsSettings& f = FormsOf(page);
  HWND list = ListOf(page);
  if (IsDlgButtonChecked(page, IDC_OPT_USE_FORMS) == BST_CHECKED) {
    f.useCustomForms = 1;
    EnableWindow(list, TRUE);
    // Ticking the box with nothing selected takes the first file. CB_SETCURSEL sends no
    // notification to the page, so the name has to be stored by the call that follows. Clearing
    // the box keeps the name.
    if (SendMessageW(list, CB_GETCURSEL, 0, 0) == CB_ERR) SendMessageW(list, CB_SETCURSEL, 0, 0);
    StoreListText(page);
  } else {
    f.useCustomForms = 0;
    EnableWindow(list, FALSE);
  }
}

INT_PTR OnNotify(HWND page, const NMHDR* hdr) {
  NoteActivity();
  switch (hdr->code) {
    case PSN_SETACTIVE:
      OnPageActive(page, true);
      return PageResult(page, 0);
    case PSN_KILLACTIVE:
      // Nothing is gathered here, because each change was stored when it was made.
      return PageResult(page, FALSE);
  }
  return FALSE;
}

void OnCommand(HWND page, int id, int code) {
  if (id == IDC_OPT_USE_FORMS && code == BN_CLICKED) OnUseForms(page);
  // This code comes when the user accepts a row; closing the list without a choice sends another
  // one and changes nothing.
  if (id == IDC_OPT_FORMS_LIST && code == CBN_SELENDOK) StoreListText(page);
}

}  // namespace

INT_PTR CALLBACK FormsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      if (!InitPageContext(page, lParam)) return FALSE;
      OnInit(page);
      return TRUE;
    case WM_NOTIFY:
      return PageContextOf(page) ? OnNotify(page, reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
    case WM_COMMAND:
      if (PageContextOf(page)) OnCommand(page, LOWORD(wParam), HIWORD(wParam));
      return FALSE;
  }
  return FALSE;
}

}  // namespace options
}  // namespace sb
