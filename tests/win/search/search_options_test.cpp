// Find, Find next, the options sheet and About from the main window inside
// the test process. The dialogs are answered by a script of steps from a
// thread timer while the commands run them.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/card_handoff.h"
#include "app/category_tree.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/open_wallet.h"
#include "app/search_and_options.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "cards/card_commands.h"
#include "cards/card_window.h"
#include "cards/fields_page.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/options_ids.h"
#include "gtest/gtest.h"
#include "platform/device_screen.h"
#include "platform/menu_bar.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/card_search.h"
#include "store/field_buffer.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/commands/commands_util.h"
#include "tests/win/harness/recording_launcher.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/colour_page.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {
namespace searchtest {
namespace {

using cmdtest::AddCard;
using cmdtest::CardData;
using cmdtest::kBankType;
using cmdtest::kPassword;

// Steps that each wait for their window, then act on it; actions only post,
// so the dialogs run their handlers in their own loops.
class Script {
 public:
  using Find = std::function<HWND()>;
  using Act = std::function<void(HWND)>;
  // The timer may start before a step exists: ticks arrive only while messages are dispatched, and
  // a script without steps ignores them. Commands that open modal dialogs must come after the
  // steps are added.
  Script() {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 30, &Script::Tick);
  }
  ~Script() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  // `find` returns null for as long as the step has to wait. `act` then gets the window once, and
  // the script moves on to the next step.
  Script& Then(Find find, Act act) {
    steps_.push_back({std::move(find), std::move(act)});
    return *this;
  }
  // A dialog is disabled while its own message box is open. Waiting for it to be enabled keeps a
  // step that follows a box from acting before the box has gone.
  Script& OnDialog(UINT templateId, Act act) {
    return Then([templateId] {
      HWND dlg = uitest::FindDialogByTemplate(templateId);
      return dlg && IsWindowEnabled(dlg) ? dlg : nullptr;
    }, std::move(act));
  }
  Script& OnMessage(const wchar_t* text, Act act) {
    // The step runs later, so it keeps its own copy of the text and does not depend on the
    // caller's buffer.
    std::wstring t = text;
    return Then([t] { return uitest::FindDialogByText(t.c_str()); }, std::move(act));
  }
  // Also true after a timeout, which skips the remaining steps but has by then recorded a failure
  // of its own.
  bool Finished() const { return next_ == steps_.size(); }

 private:
  struct Step {
    Find find;
    Act act;
  };
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* s = current_;
    // A step may pump messages itself, which brings further ticks while it is still running.
    // Without busy_ the same step would act again, as next_ moves on only after `act` returns.
    if (!s || s->busy_ || s->Finished()) return;
    s->busy_ = true;
    if (HWND w = s->steps_[s->next_].find()) {
      s->steps_[s->next_].act(w);
      ++s->next_;
      s->last_ = GetTickCount();
    } else if (GetTickCount() - s->last_ > 10000) {
      ADD_FAILURE() << "script step " << s->next_ << " never found its window";
      // Gives up on the whole script and cancels the open dialogs, so the command that is blocked
      // in them returns and the test can end.
      s->next_ = s->steps_.size();
      for (HWND w : uitest::ThreadWindows()) {
        if (uitest::IsDialogWindow(w)) PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
      }
    }
    s->busy_ = false;
  }
  // The timer callback has no pointer to its script and finds it here, so two scripts must not be
  // alive at once.
  static Script* current_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  UINT_PTR timer_ = 0;
  DWORD last_ = GetTickCount();
  bool busy_ = false;
};
Script* Script::current_ = nullptr;

std::vector<uint32_t> g_viewed;  // cards handed to the card window
// Takes the place of the card window, so most tests here can check which card was asked for
// without opening one.
void RecordView(HWND, uint32_t cardId) { g_viewed.push_back(cardId); }

// A property sheet creates a page when it is first shown, so this handle changes with the current
// page. Steps that wait for a page check it for null.
HWND Page(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }
int PageCount(HWND sheet) { return TabCtrl_GetItemCount(PropSheet_GetTabControl(sheet)); }
void PostOk(HWND w) { PostMessageW(w, WM_COMMAND, IDOK, 0); }
int ComboSel(HWND page, int id) { return (int)SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0); }

// Empty when the variable is not set, and then the tests save no pictures.
std::wstring Shots() {
  wchar_t folder[MAX_PATH] = L"";
  return GetEnvironmentVariableW(L"SB_SEARCH_SCREENSHOTS", folder, MAX_PATH) ? folder : L"";
}

class SearchOptions : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    NotFirstRun();
    ShellExtensions parts;
    AddSearchAndOptions(&parts);
    // Put in after AddSearchAndOptions, so the recorder is the one that remains.
    parts.viewCard = &RecordView;
    Ctx().extensions = parts;
    g_viewed.clear();
    // Search results outlive a test, so they are cleared here and in TearDown. Otherwise the Find
    // dialog would open with an earlier test's rows.
    ClearResults();
    path_ = Path(L"search.wal");
    {
      // The wallet is built by a separate document in its own scope, which ends before the
      // application opens the same file.
      WalletDocument doc;
      DeleteFileW(path_.c_str());
      ASSERT_EQ(doc.Open(U(path_.c_str()), U(kPassword)), OpenResult::Created);
      // The field texts decide the searches below. "bank" is in Alpha's and Secret's but not in
      // Beta's, "corner" is in Beta's alone, and a single space is in all three.
      plain_ = doc.AddCategory(u"Plain", kBankType, 0, 1);
      safe_ = doc.AddCategory(u"Safe", kBankType, 1, 2);
      // Saved out of category order: results come in category order.
      secret_ = AddCard(doc, safe_, kBankType, u"Secret", CardData({{503, u"Harbour bank"}}), 8);
      alpha_ = AddCard(doc, plain_, kBankType, u"Alpha", CardData({{503, u"Main bank"}}), 7);
      beta_ = AddCard(doc, plain_, kBankType, u"Beta", CardData({{503, u"Corner shop"}}), 9);
      ASSERT_TRUE(alpha_ && beta_ && secret_);
    }
    ASSERT_TRUE(MakeMainWindow());
    ASSERT_EQ(OpenWallet(main_, path_.c_str(), L""), 1);
    uitest::PumpPending();
    // Unlocks the wallet directly, so no script has to answer a password prompt first.
    ASSERT_EQ(Ctx().wallet.CheckPassword(U(kPassword)), 1);
    uitest::PumpPending();
  }
  void TearDown() override {
    Ctx().extensions = ShellExtensions{};
    ClearResults();
    ShellTest::TearDown();
  }
  // A command that opens a dialog returns only when that dialog has closed, so the script that
  // answers it must already exist.
  void Command(UINT id) {
    HandleCommand(main_, id);
    uitest::PumpPending();
  }

  std::wstring path_;
  uint32_t plain_ = 0, safe_ = 0, alpha_ = 0, beta_ = 0, secret_ = 0;
};

// ---- Find and Find next ------------------------------------------------------------

TEST_F(SearchOptions, FindKeepsTheDialogOnNoResultAndViewsTheTappedCard) {
  std::wstring none, label;
  int rows = -1;
  // Starts with the wrong answer, as `rows` does, so the checks fail if the step that sets it
  // never runs.
  bool findWithoutText = true;
  Script script;
  script
      .OnDialog(IDD_FIND_CARD,
                [&](HWND dlg) {
                  findWithoutText = uitest::IsEnabled(dlg, IDC_FIND_BUTTON);
                  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDC_FIND_LIST)));
                  uitest::SetControlText(dlg, IDC_FIND_TEXT, L"nowhere");
                  // Posted, not sent. A sent command would open the message box inside this step,
                  // with busy_ still set, and the next step could never run to answer it.
                  PostMessageW(dlg, WM_COMMAND, IDC_FIND_BUTTON, 0);
                })
      .OnMessage(ResString(IDS_FIND_NONE),
                 [&](HWND box) {
                   none = uitest::DialogStaticTexts(box);
                   PostOk(box);
                 })
      .OnDialog(IDD_FIND_CARD,
                [&](HWND dlg) {
                  // Upper case on purpose: the stored texts have "bank" in lower case and must
                  // still be found.
                  uitest::SetControlText(dlg, IDC_FIND_TEXT, L"BANK");
                  PostMessageW(dlg, WM_COMMAND, IDC_FIND_BUTTON, 0);
                })
      .Then([] {
        HWND dlg = uitest::FindDialogByTemplate(IDD_FIND_CARD);
        // The same dialog stays open throughout, so the visible list is the sign that the second
        // search has given results.
        return dlg && IsWindowVisible(GetDlgItem(dlg, IDC_FIND_LIST)) ? dlg : nullptr;
      },
            [&](HWND dlg) {
              HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
              rows = ListView_GetItemCount(list);
              label = uitest::ControlText(dlg, IDC_FIND_LABEL);
              if (!Shots().empty()) uitest::SaveDeviceScreenPng(Shots() + L"\\search_dialog.png");
              RECT rc = {};
              // Row 1 is the second row. The tap goes to the middle of its rectangle.
              ListView_GetItemRect(list, 1, &rc, LVIR_BOUNDS);
              uitest::Tap(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
            });
  Command(CMD_FIND);
  // The view request can arrive after the command has returned, so messages are pumped until it
  // does, for 3 seconds at most.
  uitest::PumpUntil([] { return !g_viewed.empty(); }, 3000);
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(findWithoutText);
  EXPECT_NE(none.find(ResString(IDS_FIND_NONE)), std::wstring::npos) << none;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(label, ResString(IDS_FIND_FOUND));
  // Plain's Alpha first, then Safe's Secret: the second row was tapped.
  ASSERT_EQ(g_viewed.size(), 1u);
  EXPECT_EQ(g_viewed[0], secret_);
  EXPECT_EQ(CurrentSelection(main_).cardId, secret_);
}

TEST_F(SearchOptions, FindShowsThePreviousResultsAtOnce) {
  // Searches without the dialog, so the rows it shows on opening can only be the results kept from
  // here.
  ASSERT_EQ(SearchCards(u"bank", Ctx().wallet), 2u);
  std::vector<std::wstring> rows;
  Script script;
  script.OnDialog(IDD_FIND_CARD, [&](HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    EXPECT_TRUE(IsWindowVisible(list));
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
      wchar_t text[128] = {};
      ListView_GetItemText(list, i, 0, text, 128);
      rows.push_back(text);
    }
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  Command(CMD_FIND);
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(rows.size(), 2u);
  // rfind from position 0 tests for a prefix. The check covers the title and the opening bracket,
  // not what follows them.
  EXPECT_EQ(rows[0].rfind(L"Alpha (", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind(L"Secret (", 0), 0u) << rows[1];
  EXPECT_TRUE(g_viewed.empty());  // Cancel views nothing
}

// The list holds no rows of its own: a second search in the same dialog
// shows only its own results (Alpha was the first row of the first), and a
// tap gives the card of the row as drawn.
TEST_F(SearchOptions, ASecondSearchReplacesTheRowsAndTheTapGivesItsCard) {
  std::vector<std::wstring> rows;
  // Makes an action that enters a text and starts the search. `listed` makes the matching wait,
  // for a given number of rows.
  auto find = [](const wchar_t* text) {
    return [text](HWND dlg) {
      uitest::SetControlText(dlg, IDC_FIND_TEXT, text);
      PostMessageW(dlg, WM_COMMAND, IDC_FIND_BUTTON, 0);
    };
  };
  auto listed = [](int count) {
    return [count] {
      HWND dlg = uitest::FindDialogByTemplate(IDD_FIND_CARD);
      return dlg && ListView_GetItemCount(GetDlgItem(dlg, IDC_FIND_LIST)) == count ? dlg : nullptr;
    };
  };
  Script script;
  // The searches find three cards and then one, so the row count tells the steps which results are
  // showing.
  script.OnDialog(IDD_FIND_CARD, find(L" "))
      .Then(listed(3), find(L"corner"))
      .Then(listed(1), [&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
        wchar_t text[128] = {};
        ListView_GetItemText(list, 0, 0, text, 128);
        rows.push_back(text);
        // A search leaves its first row selected, before anything is tapped.
        EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);
        RECT rc = {};
        ListView_GetItemRect(list, 0, &rc, LVIR_BOUNDS);
        uitest::Tap(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
      });
  Command(CMD_FIND);
  uitest::PumpUntil([] { return !g_viewed.empty(); }, 3000);
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind(L"Beta (", 0), 0u) << rows[0];
  ASSERT_EQ(g_viewed.size(), 1u);
  EXPECT_EQ(g_viewed[0], beta_);
}

// A row moved to with the d-pad does not stay selected over a new search of
// as many rows: the first row alone is selected and has the focus.
TEST_F(SearchOptions, ASecondSearchSelectsItsFirstRowAlone) {
  std::vector<int> selected;
  // -2 means the step did not run, since -1 is what the list gives when no row has the focus.
  int focused = -2;
  auto find = [](HWND dlg) {
    uitest::SetControlText(dlg, IDC_FIND_TEXT, L" ");
    PostMessageW(dlg, WM_COMMAND, IDC_FIND_BUTTON, 0);
  };
  auto listed = [] {
    HWND dlg = uitest::FindDialogByTemplate(IDD_FIND_CARD);
    return dlg && ListView_GetItemCount(GetDlgItem(dlg, IDC_FIND_LIST)) == 3 ? dlg : nullptr;
  };
  Script script;
  script.OnDialog(IDD_FIND_CARD, find)
      .Then(listed,
            [&](HWND dlg) {
              HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
              SetFocus(list);
              for (int i = 0; i < 2; ++i) {
                // Two presses move the selection from row 0 to row 2. The bits set in the key-up's
                // lParam mark a repeat count of one and a key that was down and is now released.
                PostMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(list, WM_KEYUP, VK_DOWN, 0xC0000001);
              }
            })
      .Then(
          [&] {
            HWND dlg = listed();
            // The key presses were posted, so the second search waits until they have really moved
            // the selection to row 2.
            return dlg && ListView_GetNextItem(GetDlgItem(dlg, IDC_FIND_LIST), -1, LVNI_SELECTED) == 2 ? dlg : nullptr;
          },
          find)
      .Then(listed,
            [&](HWND dlg) {
              // There are three rows before and after the second search, so the count alone does
              // not show that it ran. It has, because the posted button command is taken from the
              // queue before the next timer message.
              HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
              // Walks through all selected rows, each search starting after the last one found, so
              // a leftover selection would show up beside row 0.
              for (int row = -1; (row = ListView_GetNextItem(list, row, LVNI_SELECTED)) >= 0;) selected.push_back(row);
              focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
              PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
            });
  Command(CMD_FIND);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(selected, std::vector<int>{0});
  EXPECT_EQ(focused, 0);
}

TEST_F(SearchOptions, FindNextStepsThroughTheResultsAndWraps) {
  Command(CMD_FIND_NEXT);  // no search yet: nothing
  EXPECT_TRUE(g_viewed.empty());
  ASSERT_EQ(SearchCards(u" ", Ctx().wallet), 3u);
  for (int i = 0; i < 4; ++i) Command(CMD_FIND_NEXT);
  uitest::PumpUntil([] { return g_viewed.size() == 4; }, 3000);
  // The results are Alpha, Beta, Secret in category order. The first step goes to the second
  // result, so four steps give Beta, Secret, then Alpha after the wrap, and Beta again.
  const std::vector<uint32_t> expected = {beta_, secret_, alpha_, beta_};
  EXPECT_EQ(g_viewed, expected);
}

// ---- Options --------------------------------------------------------------------------

TEST_F(SearchOptions, SecurityPageRefusesAZeroAndStays) {
  std::wstring message;
  int pageAfter = -1;
  Script script;
  script
      .OnDialog(IDD_OPTIONS_SECURITY,
                [&](HWND sheet) {
                  uitest::SetControlText(Page(sheet), IDC_OPT_LOCKOUT_MINUTES, L"0");
                  // Asking for page 1 makes the sheet check the page it is leaving. The zero is
                  // refused there, and the sheet must still be on page 0 afterwards.
                  PostMessageW(sheet, PSM_SETCURSEL, 1, 0);
                })
      .OnMessage(ResString(IDS_ERR_LOCKOUT_MINUTES),
                 [&](HWND box) {
                   message = uitest::DialogStaticTexts(box);
                   PostOk(box);
                 })
      .OnDialog(IDD_OPTIONS_SECURITY, [&](HWND sheet) {
        pageAfter = TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet));
        uitest::SetControlText(Page(sheet), IDC_OPT_LOCKOUT_MINUTES, L"15");
        PostOk(sheet);
      });
  Command(CMD_OPTIONS);
  EXPECT_TRUE(script.Finished());
  EXPECT_NE(message.find(ResString(IDS_ERR_LOCKOUT_MINUTES)), std::wstring::npos) << message;
  EXPECT_EQ(pageAfter, 0);
  SecuritySettings s;
  ASSERT_EQ(Ctx().wallet.GetSettings(&s, nullptr, nullptr), 1);
  EXPECT_EQ(s.lockoutMinutes, 15u);
  // OK must reach the running auto-lock as well as the stored settings.
  EXPECT_EQ(Ctx().autoLock.lockoutMinutes, 15u);
}

TEST_F(SearchOptions, DisplayPageClampsStoredValuesAndChangesTheTreeFont) {
  CardDefaults d;
  ASSERT_EQ(Ctx().wallet.GetSettings(nullptr, &d, nullptr), 1);
  // Both indexes are stored out of range. The page should show 1 and 0 in their place, and OK
  // should write those back.
  d.textSizeIndex = 7;
  d.layoutStyle = 9;
  ASSERT_EQ(Ctx().wallet.PutSettings(nullptr, &d, nullptr), 1);
  Ctx().settings.treeFontSize = 8;
  Ctx().settings.treeFontBold = 0;
  int size = -1, layout = -1, font = -1;
  const std::wstring shots = Shots();
  Script script;
  script
      .OnDialog(IDD_OPTIONS_SECURITY,
                [&](HWND sheet) {
                  if (!shots.empty()) uitest::SaveDeviceScreenPng(shots + L"\\options_security.png");
                  PostMessageW(sheet, PSM_SETCURSEL, 1, 0);
                })
      .Then([] {
        HWND sheet = uitest::FindDialogByTemplate(IDD_OPTIONS_SECURITY);
        // The sheet is still found by the security template while another page is current, so the
        // page is recognised by a control that belongs to it.
        return sheet && Page(sheet) && GetDlgItem(Page(sheet), IDC_OPT_TREE_FONT) ? sheet : nullptr;
      },
            [&](HWND sheet) {
              HWND page = Page(sheet);
              size = ComboSel(page, IDC_OPT_TEXT_SIZE);
              layout = ComboSel(page, IDC_OPT_LAYOUT);
              font = ComboSel(page, IDC_OPT_TREE_FONT);
              // Setting the selection by message sends no CBN_SELCHANGE, so the new font takes
              // effect only if the page reads the combo itself. Entry 5 is 9 point bold, as the
              // checks below show.
              SendDlgItemMessageW(page, IDC_OPT_TREE_FONT, CB_SETCURSEL, 5, 0);
              uitest::PumpFor(100);
              if (!shots.empty()) uitest::SaveDeviceScreenPng(shots + L"\\options_display.png");
              // Moves on before OK, so the choice also has to survive leaving the page.
              PostMessageW(sheet, PSM_SETCURSEL, 2, 0);
            })
      .Then([] {
        HWND sheet = uitest::FindDialogByTemplate(IDD_OPTIONS_SECURITY);
        return sheet && Page(sheet) && GetDlgItem(Page(sheet), IDC_OPT_USE_FORMS) ? sheet : nullptr;
      },
            [&](HWND sheet) {
              uitest::PumpFor(100);
              if (!shots.empty()) uitest::SaveDeviceScreenPng(shots + L"\\options_custom_forms.png");
              PostOk(sheet);
            });
  Command(CMD_OPTIONS);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(size, 1);    // 100%
  EXPECT_EQ(layout, 0);  // the first layout
  EXPECT_EQ(font, 2);    // 8 point
  ASSERT_EQ(Ctx().wallet.GetSettings(nullptr, &d, nullptr), 1);
  EXPECT_EQ(d.textSizeIndex, 1u);
  EXPECT_EQ(d.layoutStyle, 0u);
  EXPECT_EQ(Ctx().settings.treeFontSize, 9);
  EXPECT_EQ(Ctx().settings.treeFontBold, 1);
  // Asks the tree for the font it really uses, since the settings could change without the window
  // being told.
  HFONT treeFont = (HFONT)SendMessageW(CategoryTreeOf(main_), WM_GETFONT, 0, 0);
  LOGFONTW lf = {};
  ASSERT_TRUE(treeFont && GetObjectW(treeFont, sizeof lf, &lf));
  EXPECT_GE(lf.lfWeight, FW_BOLD);
}

TEST_F(SearchOptions, CustomFormsPageWithoutFilesSwitchesTheSettingOff) {
  CustomFormsSettings f;
  ASSERT_EQ(Ctx().wallet.GetSettings(nullptr, nullptr, &f), 1);
  // The setting starts switched on and names a file, so a stored 0 at the end comes from the page
  // and not from a default.
  f.useCustomForms = 1;
  SetFixedText(f.formsFileName, std::u16string(u"none.ccd"));
  ASSERT_EQ(Ctx().wallet.PutSettings(nullptr, nullptr, &f), 1);
  std::wstring entry;
  bool checkEnabled = true;
  Script script;
  script.OnDialog(IDD_OPTIONS_SECURITY, [&](HWND sheet) { PostMessageW(sheet, PSM_SETCURSEL, 2, 0); })
      .Then([] {
        HWND sheet = uitest::FindDialogByTemplate(IDD_OPTIONS_SECURITY);
        return sheet && Page(sheet) && GetDlgItem(Page(sheet), IDC_OPT_USE_FORMS) ? sheet : nullptr;
      },
            [&](HWND sheet) {
              entry = uitest::ControlText(Page(sheet), IDC_OPT_FORMS_LIST);
              checkEnabled = uitest::IsEnabled(Page(sheet), IDC_OPT_USE_FORMS);
              PostOk(sheet);
            });
  Command(CMD_OPTIONS);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(entry, L"<no files found>");
  EXPECT_FALSE(checkEnabled);
  ASSERT_EQ(Ctx().wallet.GetSettings(nullptr, nullptr, &f), 1);
  EXPECT_EQ(f.useCustomForms, 0u);
}

TEST_F(SearchOptions, AboutShowsOnlyAboutAndWebLockedOrNot) {
  const std::wstring shots = Shots();
  for (bool locked : {false, true}) {
    // The second round runs on a locked wallet and must show the same two pages.
    if (locked) Ctx().wallet.Lock();
    uitest::PumpPending();
    int pages = -1;
    std::wstring version;
    // Pictures are taken in the locked round only, so each file is written once.
    const bool pictures = !shots.empty() && locked;
    Script script;
    script.OnDialog(IDD_OPTIONS_ABOUT, [&](HWND sheet) {
      pages = PageCount(sheet);
      version = uitest::ControlText(Page(sheet), IDC_OPT_VERSION);
      // Without pictures the script ends here with OK. With them it goes to the second page, and
      // the step added below closes the sheet.
      if (!pictures) return PostOk(sheet);
      uitest::SaveDeviceScreenPng(shots + L"\\options_about.png");
      PostMessageW(sheet, PSM_SETCURSEL, 1, 0);
    });
    if (pictures) {
      script.Then([] {
        HWND sheet = uitest::FindDialogByTemplate(IDD_OPTIONS_ABOUT);
        // The Web page is recognised by the lack of the version text, which the About page has.
        return sheet && Page(sheet) && !GetDlgItem(Page(sheet), IDC_OPT_VERSION) ? sheet : nullptr;
      },
                  [&](HWND sheet) {
                    uitest::PumpFor(100);
                    uitest::SaveDeviceScreenPng(shots + L"\\options_web.png");
                    PostOk(sheet);
                  });
    }
    Command(CMD_ABOUT);
    EXPECT_TRUE(script.Finished()) << locked;
    EXPECT_EQ(pages, 2) << locked;
    EXPECT_EQ(version, std::wstring(L"v " SB_VERSION_TEXT) + ResString(IDS_VERSION_SUFFIX));
  }
}

// Counts the owner-drawn paints of the Display page's swatches.
std::vector<UINT> g_drawn;
// Notes the control that is to be drawn and then passes the message on, so the page still paints
// as usual.
LRESULT CALLBACK CountDraws(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg == WM_DRAWITEM) g_drawn.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->CtlID);
  return DefSubclassProc(page, msg, wParam, lParam);
}

// The colour page of this thread.
HWND ColourPage() { return uitest::FindDialogByTemplate(IDD_COLOUR_PAGE); }

// Taps the swatch of a grid of the colour page as the stylus would.
void TapSwatch(HWND page, int gridId, size_t index) {
  HWND grid = GetDlgItem(page, gridId);
  RECT rc = {};
  // ASSERT leaves only this helper. The test goes on, with the failure recorded and no tap made.
  ASSERT_TRUE(SwatchRect(grid, index, &rc)) << "swatch " << index;
  uitest::Tap(grid, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
}

// Gives kBasicColourCount, one past the last index, when the colour is not among the basic ones.
size_t BasicIndexOf(COLORREF colour) {
  const COLORREF* basic = BasicColours();
  return static_cast<size_t>(std::find(basic, basic + kBasicColourCount, colour) - basic);
}

void TapMenuBar(HWND page, UINT command) {
  HWND bar = MenuBarOf(page);
  // Finds the button by its command, so the tests do not depend on the order or width of the
  // buttons.
  for (int i = 0; i < MenuBarButtonCount(bar); ++i)
    if (MenuBarButtonCommand(bar, i) == command) {
      RECT r = MenuBarButtonRect(bar, i);
      uitest::Tap(bar, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      return;
    }
  ADD_FAILURE() << "no menu-bar button " << command;
}

// A tapped swatch is what OK gives back, the last tap counting across both
// grids; Cancel gives the starting colour back whatever was tapped. The page
// covers the device screen between the title bar and the menu bar.
TEST_F(SearchOptions, TheColourPageGivesTheTappedSwatchOnOkAndTheOldColourOnCancel) {
  const std::wstring shots = Shots();
  const COLORREF* custom = CustomColoursForDisplay();
  const COLORREF start = RGB(1, 2, 3);
  for (UINT button : {IDOK, IDCANCEL}) {
    RECT where = {};
    std::wstring title;
    // Lives for one round only: its destructor clears the shared pointer before the next round or
    // the script after the loop sets it again.
    Script script;
    script.OnDialog(IDD_COLOUR_PAGE, [&](HWND page) {
      GetWindowRect(page, &where);
      title = ShellTitleOf(page);
      TapSwatch(page, IDC_COLOUR_BASIC, 9);
      // The custom swatch is tapped last, so OK must give custom[4] and not the basic colour
      // chosen before it.
      TapSwatch(page, IDC_COLOUR_CUSTOM, 4);
      uitest::PumpPending();
      if (button == IDOK && !shots.empty()) uitest::SaveDeviceScreenPng(shots + L"\\colour_page.png");
      TapMenuBar(page, button);
    });
    // Blocks until the page closes, while the script's timer runs in the page's message loop.
    const COLORREF got = PickColour(main_, start);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(got, button == IDOK ? custom[4] : start) << "button " << button;
    EXPECT_EQ(title, ResString(IDS_COLOUR_TITLE));
    EXPECT_EQ(where.left, 0);
    EXPECT_EQ(where.top, kTitleBarHeight);
    EXPECT_EQ(where.right, DeviceScreenWidth());
    EXPECT_EQ(where.bottom, DeviceScreenHeight() - kMenuBarHeight);
    EXPECT_EQ(ColourPage(), nullptr) << "the page is gone";
  }
  // The title bar's OK takes the chosen colour too.
  Script script;
  script.OnDialog(IDD_COLOUR_PAGE, [&](HWND page) {
    TapSwatch(page, IDC_COLOUR_BASIC, 9);
    uitest::PumpPending();
    uitest::Tap(ShellTitleBarWindow(), POINT{DeviceScreenWidth() - 15, kTitleBarHeight / 2});
  });
  EXPECT_EQ(PickColour(main_, start), BasicColours()[9]);
  EXPECT_TRUE(script.Finished());
}

TEST_F(SearchOptions, ANewNotesTextColourRepaintsItsSwatchAlone) {
  HWND page = nullptr;
  Script script;
  script.OnDialog(IDD_OPTIONS_SECURITY, [&](HWND sheet) { PostMessageW(sheet, PSM_SETCURSEL, 1, 0); })
      .Then([] {
        HWND sheet = uitest::FindDialogByTemplate(IDD_OPTIONS_SECURITY);
        return sheet && Page(sheet) && GetDlgItem(Page(sheet), IDC_OPT_NOTES_TEXT) ? sheet : nullptr;
      },
            [&](HWND sheet) {
              page = Page(sheet);
              // The page is watched from here on, and the counts are cleared later, just before
              // the colour is accepted.
              SetWindowSubclass(page, CountDraws, 1, 0);
              // Posted, because the click opens the colour page, which would otherwise keep this
              // step from ending.
              PostMessageW(GetDlgItem(page, IDC_OPT_NOTES_TEXT), BM_CLICK, 0, 0);
            })
      .Then(&ColourPage,
            [&](HWND chooser) {
              // Out of the page's way, so its closing exposes nothing there.
              SetWindowPos(chooser, nullptr, 600, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
              TapSwatch(chooser, IDC_COLOUR_BASIC, BasicIndexOf(RGB(0, 0, 255)));
              uitest::PumpFor(100);
              // Drops the draws made while the chooser opened and moved, so what is left comes
              // from accepting the colour.
              g_drawn.clear();
              PostMessageW(chooser, WM_COMMAND, IDOK, 0);
            })
      .Then([] { return ColourPage() ? nullptr : uitest::FindDialogByTemplate(IDD_OPTIONS_SECURITY); },
            [&](HWND sheet) {
              uitest::PumpFor(200);
              // The hook comes off before OK closes the sheet and its pages with it.
              RemoveWindowSubclass(page, CountDraws, 1);
              PostOk(sheet);
            });
  Command(CMD_OPTIONS);
  EXPECT_TRUE(script.Finished());
  // The swatch may draw twice (its focus comes back too), the others never.
  ASSERT_FALSE(g_drawn.empty());
  for (UINT id : g_drawn) EXPECT_EQ(id, static_cast<UINT>(IDC_OPT_NOTES_TEXT));
  CardDefaults d;
  ASSERT_EQ(Ctx().wallet.GetSettings(nullptr, &d, nullptr), 1);
  EXPECT_EQ(d.notesTextColour, 0xFF0000u);  // blue, as 0x00BBGGRR
}

TEST_F(SearchOptions, TheLinkStartsTheBrowserOnlyWithAnAddressSet) {
  const wchar_t address[] = L"https://maker.example/";
  // The round without an address comes first, because the registry value stays in place once it
  // has been written.
  for (bool set : {false, true}) {
    if (set) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      // sizeof counts bytes and includes the terminating null, which REG_SZ data is expected to
      // have.
      RegSetValueExW(key, L"WebAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof address);
      RegCloseKey(key);
    }
    uitest::RecordingLauncher launcher;
    std::wstring linkText;
    bool shown = false;
    Script script;
    script.OnDialog(IDD_OPTIONS_ABOUT, [&](HWND sheet) {
      // The control exists even when it is hidden, so the tap is made in both rounds. Without an
      // address it must start nothing.
      HWND link = GetDlgItem(Page(sheet), IDC_OPT_WEB_LINK);
      linkText = uitest::TextOf(link);
      shown = IsWindowVisible(link) != FALSE;
      uitest::Tap(link, POINT{5, 5});
      // Leaves time for the tap to be handled before OK closes the sheet.
      uitest::PumpFor(100);
      PostOk(sheet);
    });
    Command(CMD_ABOUT);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(shown, set) << "no address, no link";
    if (set) {
      EXPECT_EQ(linkText, address);
      ASSERT_EQ(launcher.calls.size(), 1u);
      EXPECT_EQ(launcher.calls[0].first, L"iexplore.exe");
      EXPECT_EQ(launcher.calls[0].second, address);
    } else {
      EXPECT_TRUE(launcher.calls.empty());
    }
  }
}

// ---- Find and Find next in the card window ------------------------------------------

// The real card window this time: the found card is its pending next card.
class CardWindowFind : public SearchOptions {
 protected:
  void SetUp() override {
    SearchOptions::SetUp();
    ShellExtensions parts;
    AddCardWindowExtensions(&parts);
    AddSearchAndOptions(&parts);
    // Replaces the extensions of the base SetUp, RecordView included, so viewing a card now opens
    // the real card window.
    Ctx().extensions = parts;
    InstallCardWindowHost(Ctx());
  }
  void TearDown() override {
    // The card window goes before the base class takes down the rest.
    DestroyCardWindow(Ctx().cards);
    SearchOptions::TearDown();
  }
  void Open(uint32_t card) {
    // Sets the selection by hand, card and tree item together, then waits until the window is
    // shown and its fields page exists. The commands below are sent to that page.
    CurrentSelection(main_).cardId = card;
    CurrentSelection(main_).cardItem = FindCardItem(CategoryTreeOf(main_), card);
    ASSERT_TRUE(ViewCardInCardWindow(main_, card));
    ASSERT_TRUE(uitest::PumpUntil([this] { return CardWindowShown(Ctx().cards) && FieldsPageHandle(Ctx().cards); }));
  }
  // Sent, so a command that opens the Find dialog returns only after it has closed. Its script
  // must be ready beforehand.
  void CardCommand(UINT id) { SendMessageW(FieldsPageHandle(Ctx().cards), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // The card window shows `card` again after the hand-over.
  bool Showing(uint32_t card) {
    // Both conditions are needed: the selection alone could change while the window is still
    // hidden. False means the wait ran out.
    return uitest::PumpUntil([&] { return CardWindowShown(Ctx().cards) && CurrentSelection(main_).cardId == card; });
  }
  std::u16string Stored(uint32_t id, uint32_t key) {
    CardRecord r;
    SecureBytes data;
    uint32_t length = 0;
    if (!Ctx().wallet.ReadCard(id, &r, &data, &length)) return u"<none>";
    FieldBuffer items;
    items.AttachForReading(data.data(), length);
    return items.TextOf(key);
  }
};

TEST_F(CardWindowFind, FindStoresTheCardsEditsBeforeTheFoundCardOpens) {
  Open(beta_);
  CardCommand(CMD_CARD_EDIT);
  HWND list = GetDlgItem(FieldsPageHandle(Ctx().cards), IDC_CARD_LIST);
  // Changes the list cell alone and does not save, so the new text can reach the wallet only
  // through Find. The cast is there because the macro takes a non-const pointer.
  ListView_SetItemText(list, 1, 1, const_cast<wchar_t*>(L"Corner bakery"));
  Script script;
  script
      .OnDialog(IDD_FIND_CARD,
                [&](HWND dlg) {
                  uitest::SetControlText(dlg, IDC_FIND_TEXT, L"harbour");
                  PostMessageW(dlg, WM_COMMAND, IDC_FIND_BUTTON, 0);
                })
      .Then([] {
        HWND dlg = uitest::FindDialogByTemplate(IDD_FIND_CARD);
        // "harbour" is in Secret's field only, so one row means the search has finished.
        return dlg && ListView_GetItemCount(GetDlgItem(dlg, IDC_FIND_LIST)) == 1 ? dlg : nullptr;
      },
            [&](HWND dlg) {
              HWND rows = GetDlgItem(dlg, IDC_FIND_LIST);
              RECT rc = {};
              ListView_GetItemRect(rows, 0, &rc, LVIR_BOUNDS);
              uitest::Tap(rows, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
            });
  CardCommand(CMD_CARD_FIND);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(Showing(secret_));
  EXPECT_EQ(Stored(beta_, 503), u"Corner bakery");
}

TEST_F(CardWindowFind, FindNextStepsFromCardToCardAndWraps) {
  ASSERT_EQ(SearchCards(u"bank", Ctx().wallet), 2u);  // Alpha, then Secret
  Open(alpha_);
  // With two results the first step goes from Alpha to Secret, and the second wraps back to Alpha.
  CardCommand(CMD_CARD_FIND_NEXT);
  EXPECT_TRUE(Showing(secret_));
  CardCommand(CMD_CARD_FIND_NEXT);
  EXPECT_TRUE(Showing(alpha_));
  ClearResults();
  CardCommand(CMD_CARD_FIND_NEXT);  // no results: the window stays on its card
  // Gives a wrongly started change of card the time to happen before the window is checked.
  uitest::PumpFor(100);
  EXPECT_TRUE(CardWindowShown(Ctx().cards));
  EXPECT_EQ(CurrentSelection(main_).cardId, alpha_);
}

}  // namespace
}  // namespace searchtest
}  // namespace sb
