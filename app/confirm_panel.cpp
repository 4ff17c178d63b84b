/*
 * Asks in a modal dialog whether a wallet may be deleted. RunConfirmPanel prepares the question
 * and passes its state as the dialog's creation parameter; ConfirmPanelProc keeps that pointer in
 * DWLP_USER, paints from it and ends the dialog with 1 or 0. The state owns the brush and must
 * outlive the dialog, which holds because the call returns only when the dialog has ended.
 */
#include "app/confirm_panel.h"

#include <string>

#include "platform/dialog_tag.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/export_text.h"
#include "ui/fonts.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {

namespace {

constexpr COLORREF kPanelYellow = RGB(255, 255, 0);

// The panel's own state, on RunConfirmPanel's stack for the dialog's life.
struct ConfirmPanelState {
  BrushOwner brush;       // yellow, while the display has colours
  std::wstring question;  // naming the wallet; empty: the template's own
};

INT_PTR CALLBACK ConfirmPanelProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored it, and messages such as WM_SETFONT can come earlier;
  // hence the null tests below.
  auto* state = reinterpret_cast<ConfirmPanelState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      state = reinterpret_cast<ConfirmPanelState*>(lParam);
      SetWindowLongPtrW(dlg, DWLP_USER, lParam);
      if (state && ColourDisplayFlag()) state->brush.reset(CreateSolidBrush(kPanelYellow));
      if (state && !state->question.empty()) SetDlgItemTextW(dlg, IDC_CONFIRM_QUESTION, state->question.c_str());
      ShellInitDialog(dlg, SHELL_DIALOG_FULLSCREEN | SHELL_DIALOG_SIP_DOWN | SHELL_DIALOG_NO_MENU_BAR);
      ShellSetTitle(dlg, ResString(IDS_CAPTION_DELETE));  // the title bar names the question
      return TRUE;
    case WM_SHOWWINDOW:
      if (wParam) ShellShowInputPanelButton(dlg, false);
      return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // FALSE leaves the control with the system's default colours.
      if (!state || !state->brush || !ColourDisplayFlag()) return FALSE;
      SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
      SetBkColor(reinterpret_cast<HDC>(wParam), kPanelYellow);
      SetBkMode(reinterpret_cast<HDC>(wParam), OPAQUE);
      // The dialog only borrows the brush; the state deletes it.
      return reinterpret_cast<INT_PTR>(state->brush.get());
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(dlg, 1);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dlg, 0);
      return TRUE;
    case WM_CLOSE:
      EndDialog(dlg, 0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR RunConfirmPanel(HWND owner, const wchar_t* path) {
  ConfirmPanelState state;
  if (path && *path) {
    std::wstring name = path;
    // Cuts the path to the bare name: "\Docs\Home.v2.dat" becomes "Home.v2.dat" and then
    // "Home.v2". Without a separator npos + 1 is 0 and nothing is erased. A dot in first place is
    // kept, so the name cannot become empty that way.
    name.erase(0, name.find_last_of(L"\\/") + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    state.question = ToW(FormatText(ResText(IDS_ASK_DELETE_WALLET), {ToU(name)}));
  }
  return RunTemplateDialog(ResourceInstance(), IDD_CONFIRM_PANEL, owner, &ConfirmPanelProc,
                           reinterpret_cast<LPARAM>(&state));
}

}  // namespace sb
