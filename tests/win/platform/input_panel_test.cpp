// The soft keyboard typed on with taps alone: keys reach the focused control
// of the thread without the panel taking the focus or the activation.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/shell.h"
#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace {

using uitest::PumpPending;
using uitest::TapInputPanelKey;
using uitest::TextOf;
using uitest::TypeOnInputPanel;

// A modeless dialog with two edits and a default button, pumped through
// IsDialogMessage as a dialog's own loop would.
class Form {
 public:
  Form() {
    // A dialog template in memory: a popup with two edits and an OK button.
    std::vector<WORD> t(512, 0);
    auto* dt = reinterpret_cast<DLGTEMPLATE*>(t.data());
    dt->style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    dt->cx = 160;
    dt->cy = 120;
    WORD* p = reinterpret_cast<WORD*>(dt + 1);
    *p++ = 0;  // menu
    *p++ = 0;  // class
    *p++ = 0;  // title
    *p++ = 8;  // font size
    for (const wchar_t* f = L"Tahoma"; *f; ++f) *p++ = *f;
    *p++ = 0;
    auto item = [&](DWORD style, short y, WORD id, WORD atom) {
      p = reinterpret_cast<WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t{3});
      auto* it = reinterpret_cast<DLGITEMTEMPLATE*>(p);
      it->style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
      it->x = 4;
      it->y = y;
      it->cx = 120;
      it->cy = 12;
      it->id = id;
      p = reinterpret_cast<WORD*>(it + 1);
      *p++ = 0xFFFF;
      *p++ = atom;
      *p++ = 0;  // text
      *p++ = 0;  // creation data
      ++dt->cdit;
    };
    item(ES_AUTOHSCROLL | WS_BORDER, 4, kFirst, 0x0081);
    item(ES_AUTOHSCROLL | WS_BORDER, 20, kSecond, 0x0081);
    item(BS_DEFPUSHBUTTON, 40, IDOK, 0x0080);
    dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dt, nullptr, Proc, reinterpret_cast<LPARAM>(this));
    SetWindowPos(dlg, nullptr, 0, kTitleBarHeight, 240, 120, SWP_NOZORDER);
    SetActiveWindow(dlg);
    SetFocus(GetDlgItem(dlg, kFirst));
  }
  ~Form() {
    if (IsWindow(dlg)) DestroyWindow(dlg);
    ResetInputPanelForTesting();
  }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (IsDialogMessageW(dlg, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  std::wstring Text(int id) const { return TextOf(GetDlgItem(dlg, id)); }

  static constexpr int kFirst = 101;
  static constexpr int kSecond = 102;
  HWND dlg = nullptr;
  int okPressed = 0;

 private:
  static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) SetWindowLongPtrW(h, DWLP_USER, lp);
    auto* self = reinterpret_cast<Form*>(GetWindowLongPtrW(h, DWLP_USER));
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK && self) {
      ++self->okPressed;
      return TRUE;
    }
    return msg == WM_INITDIALOG ? FALSE : FALSE;
  }
};

TEST(InputPanel, KeysFillTheWidthOfEveryScreen) {
  for (const wchar_t* device : {L"240x320x16", L"320x240x16", L"480x640x16"}) {
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", device);
    ASSERT_TRUE(ShowInputPanel(true));
    RECT client;
    GetClientRect(InputPanelWindow(), &client);
    EXPECT_EQ(client.right, DeviceScreenWidth()) << device;
    // The first and last keys of rows reach both edges.
    for (const wchar_t* left : {L"1", L"Tab", L"Caps", L"Shift", L"`"})
      EXPECT_EQ(InputPanelKeyRect(left).left, 0) << device << " " << left;
    for (const wchar_t* right : {L"Back", L"]", L"Enter", L"Space"})
      EXPECT_EQ(InputPanelKeyRect(right).right, client.right) << device << " " << right;
    EXPECT_EQ(InputPanelKeyRect(L"Space").bottom, client.bottom);
    const RECT none = InputPanelKeyRect(L"no such key");
    EXPECT_TRUE(IsRectEmpty(&none));
    ResetInputPanelForTesting();
  }
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
}

TEST(InputPanel, TapsTypeIntoTheFocusedEditAndLeaveTheFocusThere) {
  Form form;
  HWND first = GetDlgItem(form.dlg, Form::kFirst);
  ASSERT_TRUE(ShowInputPanel(true));
  EXPECT_TRUE(IsWindowVisible(InputPanelWindow()));
  EXPECT_TRUE(TypeOnInputPanel(L"sample"));
  form.Pump();
  EXPECT_EQ(form.Text(Form::kFirst), L"sample");
  EXPECT_EQ(GetFocus(), first) << "the panel never takes the focus";
  EXPECT_EQ(GetActiveWindow(), form.dlg) << "nor the activation";

  // Shift holds for one key; shifted punctuation; Back deletes one character.
  SetWindowTextW(first, L"");
  EXPECT_TRUE(TypeOnInputPanel(L"Hi, You!\b?"));
  form.Pump();
  EXPECT_EQ(form.Text(Form::kFirst), L"Hi, You?");
  EXPECT_FALSE(InputPanelShiftOn());

  // Caps stays on for letters until tapped again; digits stay digits.
  SetWindowTextW(first, L"");
  ASSERT_TRUE(TapInputPanelKey(L"Caps"));
  EXPECT_TRUE(InputPanelCapsOn());
  EXPECT_TRUE(TypeOnInputPanel(L"AB1"));
  ASSERT_TRUE(TapInputPanelKey(L"Shift"));
  ASSERT_TRUE(TapInputPanelKey(L"c"));  // Shift with Caps: lower case
  ASSERT_TRUE(TapInputPanelKey(L"Caps"));
  ASSERT_TRUE(TapInputPanelKey(L"d"));
  form.Pump();
  EXPECT_EQ(form.Text(Form::kFirst), L"AB1cd");
  EXPECT_FALSE(InputPanelCapsOn());
}

TEST(InputPanel, TabMovesTheFocusAndEnterPressesTheDefaultButton) {
  Form form;
  ASSERT_TRUE(TypeOnInputPanel(L"x\ty"));
  form.Pump();
  EXPECT_EQ(form.Text(Form::kFirst), L"x");
  EXPECT_EQ(form.Text(Form::kSecond), L"y");
  EXPECT_EQ(GetFocus(), GetDlgItem(form.dlg, Form::kSecond));
  ASSERT_TRUE(TapInputPanelKey(L"Enter"));
  form.Pump();
  EXPECT_EQ(form.okPressed, 1);
}

TEST(InputPanel, NoFocusMeansNothingIsTyped) {
  Form form;
  SetFocus(nullptr);
  ASSERT_TRUE(TypeOnInputPanel(L"abc"));
  form.Pump();
  SetFocus(GetDlgItem(form.dlg, Form::kFirst));
  form.Pump();
  EXPECT_EQ(form.Text(Form::kFirst), L"");
}

}  // namespace
}  // namespace sb
