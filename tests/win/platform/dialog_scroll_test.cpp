// A full-screen dialog that the input panel covers scrolls: its bar reaches
// the covered fields, and the field with the focus comes into view.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/device_screen.h"
#include "platform/dialog_scroll.h"
#include "platform/input_panel.h"
#include "platform/shell.h"
#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace {

constexpr int kTop = 101, kBottom = 102;

// A popup dialog with one edit at its top and one near the bottom of the
// device screen, as a full-screen dialog of the program lays them out.
class TallDialog {
 public:
  TallDialog() {
    std::vector<WORD> t(256, 0);
    auto* dt = reinterpret_cast<DLGTEMPLATE*>(t.data());
    dt->style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    dt->cx = 160;
    dt->cy = 165;
    WORD* p = reinterpret_cast<WORD*>(dt + 1);
    p += 3;    // no menu, class or title
    *p++ = 8;  // font size
    for (const wchar_t* f = L"Tahoma"; *f; ++f) *p++ = *f;
    *p++ = 0;
    for (auto [id, y] : {std::pair<WORD, short>{kTop, 4}, {kBottom, 150}}) {
      p = reinterpret_cast<WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t{3});
      auto* it = reinterpret_cast<DLGITEMTEMPLATE*>(p);
      *it = DLGITEMTEMPLATE{WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 4, y, 150, 12, id};
      p = reinterpret_cast<WORD*>(it + 1);
      *p++ = 0xFFFF;
      *p++ = 0x0081;  // edit
      *p++ = 0;
      *p++ = 0;
      ++dt->cdit;
    }
    dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dt, nullptr, Proc, reinterpret_cast<LPARAM>(this));
    InitShellActivateInfo(&info);
    ShellInitDialog(dlg, kShellFullScreenDialog);
    SetActiveWindow(dlg);
  }
  ~TallDialog() {
    DestroyWindow(dlg);
    ShellResetForTesting();
  }
  RECT ClientRectOf(int id) const {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  bool HasBar() const { return (GetWindowLongW(dlg, GWL_STYLE) & WS_VSCROLL) != 0; }
  HWND dlg = nullptr;
  ShellActivateInfo info{};

 private:
  static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) SetWindowLongPtrW(h, DWLP_USER, lp);
    auto* self = reinterpret_cast<TallDialog*>(GetWindowLongPtrW(h, DWLP_USER));
    if (msg == WM_SETTINGCHANGE && self) ShellHandleSettingChange(h, wp, lp, &self->info);
    return FALSE;
  }
};

TEST(DialogScroll, CoveredFieldsScrollIntoViewAndBackWhenThePanelGoes) {
  TallDialog d;
  RECT client;
  GetClientRect(d.dlg, &client);
  ASSERT_LE(d.ClientRectOf(kBottom).bottom, client.bottom) << "all fits while the panel is down";
  const LONG topAtStart = d.ClientRectOf(kTop).top;
  EXPECT_FALSE(d.HasBar());

  SetFocus(GetDlgItem(d.dlg, kTop));
  ASSERT_TRUE(ShowInputPanel(true));
  GetClientRect(d.dlg, &client);
  EXPECT_GT(d.ClientRectOf(kBottom).top, client.bottom) << "the panel covers the last field";
  EXPECT_TRUE(d.HasBar()) << "a bar the stylus can reach it with";

  // The bar's page down brings the covered field up.
  SendMessageW(d.dlg, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_LE(d.ClientRectOf(kBottom).bottom, client.bottom);
  EXPECT_GT(DialogScrollOffset(d.dlg), 0);
  SendMessageW(d.dlg, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(DialogScrollOffset(d.dlg), 0);

  // Tab on the panel moves the focus down; the chrome's refresh follows it.
  ASSERT_TRUE(uitest::TapInputPanelKey(L"Tab"));
  EXPECT_EQ(GetFocus(), GetDlgItem(d.dlg, kBottom));
  ShellRefreshChrome();
  RECT bottom = d.ClientRectOf(kBottom);
  EXPECT_GE(bottom.top, 0);
  EXPECT_LE(bottom.bottom, client.bottom);

  ASSERT_TRUE(ShowInputPanel(false));
  EXPECT_EQ(DialogScrollOffset(d.dlg), 0);
  EXPECT_FALSE(d.HasBar());
  EXPECT_EQ(d.ClientRectOf(kTop).top, topAtStart) << "the layout is back where it was";
}

}  // namespace
}  // namespace sb
