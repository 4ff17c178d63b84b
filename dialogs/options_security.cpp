// The Security page (511): automatic lock, lockout and password at open.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>

#include "dialogs/options_ids.h"
#include "dialogs/options_pages.h"
#include "platform/dialog_tag.h"
#include "res/resource.h"
#include "ui/activity.h"
#include "ui/resources.h"

namespace sb {
namespace options {

namespace {

// Enough for the largest 32-bit value, 4294967295. Ten digits stay far below the 64-bit limit, so
// the sum in ReadNumber cannot overflow.
constexpr int kNumberReadChars = 10;

// One row for each number on the page; OnInit and OnKillActive both go through the table, so a new
// number needs a control and a row here.
struct NumberField {
  int control;
  UINT limit;       // characters the edit takes
  UINT messageId;   // shown when it reads as 0
  uint32_t SecuritySettings::*field;
};

// In the order they are read when the page loses the focus.
const NumberField kNumbers[] = {
    {IDC_OPT_IDLE_MINUTES, 3, IDS_ERR_IDLE_MINUTES, &SecuritySettings::idleMinutes},
    {IDC_OPT_LOCKOUT_MINUTES, 3, IDS_ERR_LOCKOUT_MINUTES, &SecuritySettings::lockoutMinutes},
    {IDC_OPT_MAX_FAILED, 2, IDS_ERR_MAX_ATTEMPTS, &SecuritySettings::maxFailedAttempts},
};

// Needs a stored context, which the page procedure checks before it passes a message on.
SecuritySettings& SecurityOf(HWND page) { return PageContextOf(page)->copies->security; }

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

// Reads the check boxes as they stand on screen, so it must run after they are set. A disabled
// field keeps its text.
void EnableDependents(HWND page) {
  const bool idle = Checked(page, IDC_OPT_IDLE_LOCK);
  for (int id : {IDC_OPT_IDLE_MINUTES, IDC_OPT_LOCK_WALLET, IDC_OPT_EXIT_PROGRAM}) {
    EnableWindow(GetDlgItem(page, id), idle);
  }
  const bool lockout = Checked(page, IDC_OPT_LOCKOUT);
  for (int id : {IDC_OPT_LOCKOUT_MINUTES, IDC_OPT_MAX_FAILED}) EnableWindow(GetDlgItem(page, id), lockout);
}

// A decimal number from at most 10 characters; 0 for empty or not a number.
uint32_t ReadNumber(HWND page, int id) {
  wchar_t text[kNumberReadChars + 1] = {};
  GetDlgItemTextW(page, id, text, kNumberReadChars + 1);
  uint64_t n = 0;
  // Stops at the first character that is not a digit: "12a" gives 12, while " 5" gives 0 because
  // the blank comes first.
  for (const wchar_t* p = text; *p >= L'0' && *p <= L'9'; ++p) n = n * 10 + static_cast<uint64_t>(*p - L'0');
  // A value above 32 bits, such as 9999999999, becomes 0 and is then refused like an empty field.
  return n > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(n);
}

void OnInit(HWND page) {
  TagDialogTemplate(page, IDD_OPTIONS_SECURITY);
  const SecuritySettings& s = SecurityOf(page);
  CheckDlgButton(page, IDC_OPT_IDLE_LOCK, s.idleLockOn ? BST_CHECKED : BST_UNCHECKED);
  // Clears every button whose id lies between the two and checks one, so these ids must stay next
  // to each other with no other control's id between them.
  CheckRadioButton(page, IDC_OPT_LOCK_WALLET, IDC_OPT_EXIT_PROGRAM,
                   s.exitOnIdle ? IDC_OPT_EXIT_PROGRAM : IDC_OPT_LOCK_WALLET);
  CheckDlgButton(page, IDC_OPT_LOCKOUT, s.lockoutOn ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_OPT_PASSWORD_AT_OPEN, s.passwordAtOpen ? BST_CHECKED : BST_UNCHECKED);
  for (const NumberField& f : kNumbers) {
    SendDlgItemMessageW(page, f.control, EM_LIMITTEXT, f.limit, 0);
    SetDlgItemInt(page, f.control, s.*f.field, FALSE);
  }
  EnableDependents(page);
}

// Stores the page; false (the user stays) at the first number that reads 0.
bool OnKillActive(HWND page) {
  // The flags are stored before the numbers, and each number as soon as it passes. If the second
  // number reads as 0, the flags and the first number are already in the copies.
  SecuritySettings& s = SecurityOf(page);
  s.lockoutOn = Checked(page, IDC_OPT_LOCKOUT);
  s.idleLockOn = Checked(page, IDC_OPT_IDLE_LOCK);
  s.passwordAtOpen = Checked(page, IDC_OPT_PASSWORD_AT_OPEN);
  s.exitOnIdle = Checked(page, IDC_OPT_EXIT_PROGRAM);
  // All the numbers are read whether or not their check box is on, so a 0 in a disabled field also
  // keeps the user on the page.
  for (const NumberField& f : kNumbers) {
    const uint32_t n = ReadNumber(page, f.control);
    if (n == 0) {
      ResMessageBox(page, f.messageId, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR);
      SetFocus(GetDlgItem(page, f.control));
      return false;
    }
    s.*f.field = n;
  }
  return true;
}

INT_PTR OnNotify(HWND page, const NMHDR* hdr) {
  NoteActivity();
  switch (hdr->code) {
    case PSN_SETACTIVE:
      OnPageActive(page, false);  // the numbers want the input panel
      return PageResult(page, 0);
    case PSN_KILLACTIVE:
      // TRUE tells the sheet to stay on this page, FALSE lets it go on.
      return PageResult(page, OnKillActive(page) ? FALSE : TRUE);
  }
  return FALSE;
}

void OnCommand(HWND page, int id, int code) {
  NoteActivity();
  if (code != BN_CLICKED) return;
  SecuritySettings& s = SecurityOf(page);
  if (id == IDC_OPT_IDLE_LOCK) s.idleLockOn = Checked(page, id);
  if (id == IDC_OPT_LOCKOUT) s.lockoutOn = Checked(page, id);
  // Only these two boxes control other fields. The remaining buttons change nothing here and are
  // read by OnKillActive.
  if (id == IDC_OPT_IDLE_LOCK || id == IDC_OPT_LOCKOUT) EnableDependents(page);
}

}  // namespace

INT_PTR CALLBACK SecurityPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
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
