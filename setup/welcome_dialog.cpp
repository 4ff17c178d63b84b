/*
 * Runs the welcome dialog modally: initialization fills in the texts, shapes the window and posts
 * a message that brings it forward, then a closing command or WM_CLOSE ends it with the result
 * ShowWelcomeDialog returns.
 */
#include "setup/welcome_dialog.h"

#include <cwchar>

#include "setup/device_shape.h"
#include "setup/setup_resource.h"
#include "setup/setup_text.h"

namespace sbsetup {
namespace {

constexpr wchar_t kWelcomeTitle[] = L"Halcyon Forge";

BOOL OnInitDialog(HWND dlg) {
  // One buffer serves all three texts because each is used before the next load overwrites it.
  SetDlgItemTextW(dlg, IDC_SETUP_SLOGAN, LoadText(IDS_SETUP_SLOGAN, kFirstBuffer));
  SetDlgItemTextW(dlg, IDC_SETUP_CONTINUE, LoadText(IDS_SETUP_CONTINUE, kFirstBuffer));
  // The 16 extra characters hold the "Version" line: 8 with its line break, plus at most 1023
  // loaded and the terminator, make 1032 of 1040.
  wchar_t version[kTextBufferChars + 16];
  swprintf(version, sizeof version / sizeof version[0], L"Version\n%ls", LoadText(IDS_SETUP_VERSION, kFirstBuffer));
  SetDlgItemTextW(dlg, IDC_SETUP_VERSION, version);
  MakeFullScreenDialog(dlg, kWelcomeTitle);
  // Posted, not sent, so it is handled only after WM_INITDIALOG has returned.
  PostMessageW(dlg, MSG_WELCOME_FORWARD, 0, 0);
  return TRUE;
}

void OnBringForward(HWND dlg) {
  SetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(dlg);
}

// Every command the dialog answers closes it.
constexpr WORD kClosingCommands[] = {IDC_SETUP_CONTINUE, IDOK, IDCANCEL};

BOOL OnCommand(HWND dlg, WORD id) {
  for (WORD closing : kClosingCommands) {
    if (id != closing) continue;
    EndDialog(dlg, id);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK WelcomeDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog(dlg);
    case MSG_WELCOME_FORWARD:
      OnBringForward(dlg);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(dlg, LOWORD(wParam));
    case WM_CLOSE:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR ShowWelcomeDialog() {
  return DialogBoxParamW(LibraryInstance(), MAKEINTRESOURCEW(IDD_SETUP_WELCOME), nullptr, WelcomeDialogProc, 0);
}

}  // namespace sbsetup
