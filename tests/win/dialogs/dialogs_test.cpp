// The category dialog and its pickers, driven under Wine as a user would:
// each test runs a dialog modally and answers it from a thread timer that
// works through a script of steps, one step per dialog state.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/card_type_chooser.h"
#include "dialogs/category_dialog.h"
#include "dialogs/category_template_picker.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/icon_picker.h"
#include "platform/input_panel.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/card_types.h"
#include "store/custom_forms.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {
namespace {

using uitest::ControlText;
using uitest::FindDialogByTemplate;
using uitest::FindDialogByText;

// Expected captions are read from the resources and not written out, so a changed text in the
// resources does not break the tests.
std::wstring Text(uint32_t id) { return W(ResText(id)); }

// A script of answers for modal dialogs: each step waits until its window
// shows up (and takes input), then acts on it. Actions only post, so the
// dialog under test runs its handlers in its own modal loop, and nested
// dialogs are answered by the next step.
class Script {
 public:
  using Find = std::function<HWND()>;
  using Act = std::function<void(HWND)>;

  // A thread timer without a window is served by whichever message loop runs on this thread, the
  // dialog's modal loop included. That is how the script gets control while the test is blocked
  // inside the dialog call.
  Script() {
    // The timer callback has no parameter for user data, so it finds its script through this
    // static. One script can therefore be active at a time; a second one made while the first is
    // alive would take its place.
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 30, &Script::Tick);
  }
  ~Script() {
    // A tick that was queued before the timer was stopped may still be delivered. It then finds
    // current_ null and returns without touching the destroyed script.
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }

  // All steps are added before the dialog is run, since adding one from inside an action could
  // move the vector while one of its elements is executing. Actions often capture the test's
  // locals by reference, so those must outlive the dialog call.
  Script& Then(Find find, Act act) {
    steps_.push_back({std::move(find), std::move(act)});
    return *this;
  }
  // Waits for the dialog of this template, ready for input (no message box
  // or picker on top of it).
  Script& OnDialog(UINT templateId, Act act) {
    return Then(
        [templateId] {
          HWND dlg = FindDialogByTemplate(templateId);
          // A modal child disables its owner. In a script of category dialog, picker, category
          // dialog, the third step therefore waits until the picker has closed, although the
          // category window exists all along.
          return (dlg && IsWindowEnabled(dlg)) ? dlg : nullptr;
        },
        std::move(act));
  }
  Script& OnMessage(const std::wstring& text, Act act) {
    // The text is captured by value because the search runs later, from the timer, when the
    // caller's temporary string is long gone.
    return Then([text] { return FindDialogByText(text.c_str()); }, std::move(act));
  }
  // Waits for a dialog that the given one owns (one run on top of it).
  Script& OnDialogAbove(UINT ownerTemplateId, Act act) {
    return Then(
        [ownerTemplateId] {
          HWND owner = FindDialogByTemplate(ownerTemplateId);
          // The cast gives both return statements of the lambda the same type; a bare nullptr
          // would not compile with the deduced return type.
          if (!owner) return (HWND) nullptr;
          return uitest::FindThreadWindow([owner](HWND w) {
            // Matching by owner finds a dialog whose template and text the test need not know,
            // such as the password prompt.
            return IsWindowVisible(w) && uitest::IsDialogWindow(w) && GetWindow(w, GW_OWNER) == owner;
          });
        },
        std::move(act));
  }

  // Also true after a timeout, because the remaining steps are then skipped. That case is reported
  // by the failure recorded in Tick.
  bool Finished() const { return next_ == steps_.size(); }
  size_t StepsDone() const { return next_; }

 private:
  struct Step {
    Find find;
    Act act;
  };
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* s = current_;
    // An action may pump messages itself, which lets the timer fire again in the middle of a step.
    // The busy flag keeps such a nested tick from running the same step twice.
    if (!s || s->busy_ || s->Finished()) return;
    s->busy_ = true;
    // A window that is not there yet is no error; the search is repeated at the next tick, about
    // 30 ms later. Once it is found, the action runs a single time and the script moves on.
    if (HWND w = s->steps_[s->next_].find()) {
      s->steps_[s->next_].act(w);
      ++s->next_;
      // The time limit is counted from the last finished step, so a long script does not run out
      // of time as long as it keeps moving.
      s->lastProgress_ = GetTickCount();
    } else if (GetTickCount() - s->lastProgress_ > kStepTimeoutMs) {
      // A step that never comes: fail, and close whatever is open so the
      // modal calls return instead of hanging the run.
      ADD_FAILURE() << "script step " << s->next_ << " never found its window";
      s->next_ = s->steps_.size();
      for (HWND w : uitest::ThreadWindows()) {
        if (uitest::IsDialogWindow(w)) PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
      }
    }
    s->busy_ = false;
  }
  static constexpr DWORD kStepTimeoutMs = 10000;
  DWORD lastProgress_ = GetTickCount();

  static Script* current_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
};
Script* Script::current_ = nullptr;

// Hands the dialog the notification as if the control had sent it, without changing the control
// itself. That is enough for a push button; a check box has to be clicked with PostClick, so that
// its mark changes as well.
void Post(HWND dlg, int id, int code = BN_CLICKED) {
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)GetDlgItem(dlg, id));
}
// A click on a button, posted so that whatever it opens runs in the modal
// loop and not inside the script's step.
void PostClick(HWND dlg, int id) { PostMessageW(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }
// IDOK goes to the window as a command, so this works for message boxes as well as for the dialogs
// under test.
void PostOk(HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDOK, 0); }
void PostCancel(HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0); }

HWND ListOf(HWND dlg) { return GetDlgItem(dlg, IDC_PICK_LIST); }

// Taps the middle of a row, as the stylus would.
void TapRow(HWND dlg, int row) {
  HWND list = ListOf(dlg);
  // The row is scrolled into view first; otherwise the rectangle of a row further down would lie
  // outside the list's visible area and the tap would miss it.
  ListView_EnsureVisible(list, row, FALSE);
  RECT rc = {};
  ListView_GetItemRect(list, row, &rc, LVIR_BOUNDS);
  uitest::Tap(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
}

// Starting from -1 includes row 0 in the search. The result is -1 when no row is selected, which
// the icon picker tests rely on.
int SelectedRow(HWND dlg) { return ListView_GetNextItem(ListOf(dlg), -1, LVNI_SELECTED); }
int FocusedRow(HWND dlg) { return ListView_GetNextItem(ListOf(dlg), -1, LVNI_FOCUSED); }

std::wstring RowText(HWND dlg, int row) {
  wchar_t buf[128] = {};
  ListView_GetItemText(ListOf(dlg), row, 0, buf, 128);
  return buf;
}
LPARAM RowValue(HWND dlg, int row) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM | LVIF_IMAGE;
  item.iItem = row;
  ListView_GetItem(ListOf(dlg), &item);
  return item.lParam;
}
int RowImage(HWND dlg, int row) {
  LVITEMW item = {};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  ListView_GetItem(ListOf(dlg), &item);
  return item.iImage;
}
bool RowVisible(HWND dlg, int row) {
  HWND list = ListOf(dlg);
  int top = ListView_GetTopIndex(list);
  // The count per page covers rows that fit completely, so a row cut off at the bottom is not
  // visible. With top row 10 and 8 rows per page, rows 10 to 17 are.
  return row >= top && row < top + ListView_GetCountPerPage(list);
}

uint32_t SelectedTypeKey(HWND dlg) {
  HWND combo = GetDlgItem(dlg, IDC_CATEGORY_CARD_TYPE);
  LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // The key is kept in the entry's item data, since the position in the list says nothing about
  // it. No selection gives 0, which differs from the type keys the tests look for.
  return sel == CB_ERR ? 0 : (uint32_t)SendMessageW(combo, CB_GETITEMDATA, sel, 0);
}
// Picks a card type as the user would: selection, then the notification.
void ChooseType(HWND dlg, uint32_t key) {
  HWND combo = GetDlgItem(dlg, IDC_CATEGORY_CARD_TYPE);
  int count = (int)SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    if ((uint32_t)SendMessageW(combo, CB_GETITEMDATA, i, 0) == key) {
      // Setting the selection by message does not make the combo box notify its parent, so the
      // notification is posted separately.
      SendMessageW(combo, CB_SETCURSEL, i, 0);
      Post(dlg, IDC_CATEGORY_CARD_TYPE, CBN_SELCHANGE);
      return;
    }
  }
  // Without this, a type missing from the list would go unnoticed here and show up later as a
  // wrong result that is harder to trace.
  ADD_FAILURE() << "no card type entry " << key;
}

class DialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The dialog templates and texts come from this library. It is loaded once for the whole
    // suite, and the assertion stops the suite if it cannot be found.
    library_ = LoadLibraryW(L"safebindermaxres");
    ASSERT_NE(library_, nullptr) << "safebindermaxres.dll beside the test";
    SetResourceInstanceForTesting(library_);
  }
  static void TearDownTestSuite() {
    // The resource lookup is reset before the library is freed, so it does not keep a handle to an
    // unloaded module.
    SetResourceInstanceForTesting(nullptr);
    if (library_) FreeLibrary(library_);
  }
  // Loaded forms are state shared by the process; a test that loads them would otherwise add rows
  // to the type lists of the next one.
  void TearDown() override { UnloadCustomForms(); }

  static HMODULE library_;
};
HMODULE DialogsTest::library_ = nullptr;

// A wallet of its own in a temporary folder, removed afterwards.
class WalletFixture {
 public:
  explicit WalletFixture(const char* name) {
    // The process id keeps test runs going on at the same time apart, and the name keeps apart the
    // fixtures within one run.
    dir_ = std::filesystem::temp_directory_path() /
           ("sb_dialogs_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    // A run that crashed may have left a folder of this name. It is removed so that the wallet
    // really starts empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "test.wal").u16string();
    OpenResult r = doc.Open(path_, u"secret");
    ok_ = r == OpenResult::Created || r == OpenResult::Opened;
  }
  ~WalletFixture() {
    // The wallet is closed before its folder is deleted, as Windows normally refuses to delete a
    // file that is still open. The error code form of remove_all keeps the destructor from
    // throwing if that fails.
    doc.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  const std::filesystem::path& dir() const { return dir_; }
  WalletDocument doc;

 private:
  std::filesystem::path dir_;
  std::u16string path_;
  bool ok_ = false;
};

// ---- Category dialog --------------------------------------------------------

TEST_F(DialogsTest, EditModeRefusesAnEmptyNameAndStaysOpen) {
  wchar_t name[kCategoryNameCapacity] = L"Banking";
  uint32_t icon = 61, prot = 0, type = 502;
  std::wstring seenTitle, seenMessage;
  Script script;
  // The script answers three states: the dialog with the name cleared, the message about it, and
  // the same dialog again. The last step checks that the field is still empty, so the old name
  // "Banking" was not put back.
  script
      .OnDialog(IDD_CATEGORY,
                [&](HWND dlg) {
                  seenTitle = ControlText(dlg, IDC_PICK_TITLE);
                  uitest::SetControlText(dlg, IDC_CATEGORY_NAME, L"");
                  PostOk(dlg);
                })
      .OnMessage(Text(IDS_ERR_CATEGORY_NAME),
                 [&](HWND box) {
                   seenMessage = uitest::DialogStaticTexts(box);
                   PostOk(box);
                 })
      .OnDialog(IDD_CATEGORY, [&](HWND dlg) {
        EXPECT_EQ(ControlText(dlg, IDC_CATEGORY_NAME), L"");
        uitest::SetControlText(dlg, IDC_CATEGORY_NAME, L"Bank accounts");
        PostOk(dlg);
      });
  // The variables are both input and output: the dialog starts from their values and writes the
  // answers back on OK. No wallet is passed, which these tests can do as long as they leave the
  // protection box alone.
  int result = CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kEdit);
  EXPECT_TRUE(script.Finished()) << "steps done: " << script.StepsDone();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(seenTitle, Text(IDS_CATEGORY_EDIT_TITLE));
  EXPECT_NE(seenMessage.find(Text(IDS_ERR_CATEGORY_NAME)), std::wstring::npos);
  EXPECT_STREQ(name, L"Bank accounts");
  EXPECT_EQ(icon, 61u);
  EXPECT_EQ(prot, 0u);
  EXPECT_EQ(type, 502u);
}

// An empty name is treated differently here than in edit mode: OK closes the dialog with 0 and
// shows no message, the same outcome as Cancel.
TEST_F(DialogsTest, NewModeEmptyNameAndCancelLeaveEverythingUnchanged) {
  for (bool cancel : {false, true}) {
    wchar_t name[kCategoryNameCapacity] = L"";
    uint32_t icon = 0, prot = 0, type = 0;
    Script script;
    script.OnDialog(IDD_CATEGORY, [&](HWND dlg) {
      // A type is chosen before the dialog closes, yet type is still 0 afterwards. This shows that
      // the caller's variables are not written while the dialog is being edited.
      ChooseType(dlg, 515);
      if (cancel) {
        PostCancel(dlg);
      } else {
        PostOk(dlg);
      }
    });
    int result = CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kNew);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(result, 0) << "cancel " << cancel;
    EXPECT_STREQ(name, L"");
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(icon, 0u);
  }
}

TEST_F(DialogsTest, NewModeAddsTheCategoryThroughTheStore) {
  WalletFixture wallet("new");
  ASSERT_TRUE(wallet.ok());
  wchar_t name[kCategoryNameCapacity] = L"";
  uint32_t icon = 0, prot = 0, type = 0;
  std::wstring title, templatesCaption;
  uint32_t startType = 0;
  Script script;
  script
      .OnDialog(IDD_CATEGORY,
                [&](HWND dlg) {
                  title = ControlText(dlg, IDC_PICK_TITLE);
                  templatesCaption = ControlText(dlg, IDC_CATEGORY_TEMPLATES);
                  startType = SelectedTypeKey(dlg);
                  uitest::SetControlText(dlg, IDC_CATEGORY_NAME, L"Web shops");
                  PostClick(dlg, IDC_CATEGORY_PROTECTED);  // unlocked: no prompt
                  // Posted messages are handled in order, so the protection click and the type
                  // change are done before the icon button opens its picker. The type chosen here
                  // must then survive the trip through the picker.
                  ChooseType(dlg, 515);
                  Post(dlg, IDC_CATEGORY_ICON);
                })
      .OnDialog(IDD_ICON_PICKER, [&](HWND dlg) { TapRow(dlg, 4); })
      .OnDialog(IDD_CATEGORY, [&](HWND dlg) { PostOk(dlg); });
  ASSERT_EQ(CategoryDialog(nullptr, name, &icon, &prot, &type, &wallet.doc, CategoryDialogMode::kNew), 1);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(title, Text(IDS_TIP_NEW_CATEGORY));
  EXPECT_EQ(templatesCaption, Text(IDS_CATEGORY_TEMPLATES_NEW));
  EXPECT_EQ(startType, 500u) << "type 0 starts on the first entry";
  EXPECT_STREQ(name, L"Web shops");
  // The script tapped row 4 of the icon list. Row 0 is icon 1, so row 4 is icon 5.
  EXPECT_EQ(icon, 5u);
  EXPECT_EQ(prot, 1u);
  EXPECT_EQ(type, 515u);

  // What the new-category command then does with the answers.
  uint32_t id = wallet.doc.AddCategory(U(name), type, prot, icon);
  ASSERT_NE(id, 0u);
  // The record is read back from the store to confirm that type, protection flag and icon were
  // passed in the order AddCategory takes them.
  CategoryRecord stored = {};
  ASSERT_EQ(wallet.doc.GetCategory(id, &stored), 1);
  EXPECT_EQ(std::u16string(stored.name), u"Web shops");
  EXPECT_EQ(stored.defaultCardType, 515u);
  EXPECT_EQ(stored.protectedFlag, 1u);
  EXPECT_EQ(stored.icon, 5u);
}

// The name typed on the input panel alone, Shift and Back included, with the
// panel up over the dialog: the last field it covers scrolls into view when
// Tab on the panel reaches it.
TEST_F(DialogsTest, NameTypedOnTheInputPanelAndTheCoveredFieldsReachable) {
  wchar_t name[kCategoryNameCapacity] = L"";
  uint32_t icon = 0, prot = 0, type = 0;
  bool covered = false, reached = false;
  Script script;
  script.OnDialog(IDD_CATEGORY, [&](HWND dlg) {
    HWND edit = GetDlgItem(dlg, IDC_CATEGORY_NAME);
    SetFocus(edit);
    ShowInputPanel(true);
    // The eighth letter of the second half is wrong on purpose: Back removes the "z" and the "s"
    // takes its place, giving "Web Shops". The capitals need Shift on the panel.
    uitest::TypeOnInputPanel(L"Web Shopz\bs");
    HWND combo = GetDlgItem(dlg, IDC_CATEGORY_CARD_TYPE);
    RECT client, r;
    GetClientRect(dlg, &client);
    GetWindowRect(combo, &r);
    // A rectangle is two points in a row, so mapping 2 points turns both corners from screen to
    // dialog coordinates. They can then be compared with the client area.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    covered = r.bottom > client.bottom;
    // Tab from the name through the icon and the box to the type list.
    for (int i = 0; i < 3 && GetFocus() != combo; ++i) uitest::TapInputPanelKey(L"Tab");
    ShellRefreshChrome();
    // Measured a second time because scrolling moves the controls inside the dialog, so the first
    // rectangle no longer applies.
    GetWindowRect(combo, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    reached = GetFocus() == combo && r.top >= 0 && r.bottom <= client.bottom;
    ShowInputPanel(false);
    PostOk(dlg);
  });
  ASSERT_EQ(CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kNew), 1);
  EXPECT_STREQ(name, L"Web Shops");
  EXPECT_TRUE(covered) << "the panel covers the type list";
  EXPECT_TRUE(reached) << "Tab brought it into view";
}

TEST_F(DialogsTest, EditModeKeepsADefaultTypeTheListDoesNotOffer) {
  wchar_t name[kCategoryNameCapacity] = L"Loyalty";
  uint32_t icon = 7, prot = 0, type = 1001;  // a custom type
  Script script;
  script.OnDialog(IDD_CATEGORY, [&](HWND dlg) {
    // The stored type 1001 has no entry in the list, so the first entry, 500, is shown instead.
    // Since the user does not touch the list, OK must give back 1001 and not the 500 on display.
    EXPECT_EQ(SelectedTypeKey(dlg), 500u);
    uitest::SetControlText(dlg, IDC_CATEGORY_NAME, L"Loyalty cards");
    PostOk(dlg);
  });
  ASSERT_EQ(CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kEdit), 1);
  EXPECT_STREQ(name, L"Loyalty cards");
  EXPECT_EQ(type, 1001u);
}

TEST_F(DialogsTest, ProtectedBoxGoesBackWhenTheLockedWalletIsNotUnlocked) {
  WalletFixture wallet("locked");
  ASSERT_TRUE(wallet.ok());
  // The lock is what makes the click ask for the password. With the unlocked wallet of the test
  // that adds a category, the same click runs no prompt.
  wallet.doc.Lock();
  ASSERT_TRUE(wallet.doc.IsLocked());
  wchar_t name[kCategoryNameCapacity] = L"Private";
  uint32_t icon = 22, prot = 1, type = 526;
  bool afterPrompt = true;
  Script script;
  script
      .OnDialog(IDD_CATEGORY,
                [&](HWND dlg) {
                  // The category starts protected, so this click tries to take the protection
                  // away. When the prompt is cancelled the mark has to come back, and the
                  // following OK saves the category as protected.
                  PostClick(dlg, IDC_CATEGORY_PROTECTED);  // ...runs the prompt
                })
      .OnDialogAbove(IDD_CATEGORY, [&](HWND prompt) { PostCancel(prompt); })
      .OnDialog(IDD_CATEGORY, [&](HWND dlg) {
        afterPrompt = uitest::IsChecked(dlg, IDC_CATEGORY_PROTECTED);
        PostOk(dlg);
      });
  ASSERT_EQ(CategoryDialog(nullptr, name, &icon, &prot, &type, &wallet.doc, CategoryDialogMode::kEdit), 1);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(afterPrompt);
  EXPECT_EQ(prot, 1u);
  EXPECT_TRUE(wallet.doc.IsLocked());
}

// What the dialog answers WM_CTLCOLORSTATIC with for one of its controls.
struct Colours {
  COLORREF text;
  COLORREF back;
};
Colours ColoursOf(HWND dlg, int id) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Two unlikely colours are set beforehand. If the dialog leaves one of them alone it is read
  // back unchanged, and cannot be mistaken for a colour the dialog chose.
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  SendMessageW(dlg, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)GetDlgItem(dlg, id));
  // The message was sent and not posted, so the dialog has answered by now. The colours are read
  // before the device context is deleted.
  Colours c = {GetTextColor(dc), GetBkColor(dc)};
  DeleteDC(dc);
  return c;
}

TEST_F(DialogsTest, TitleLineAndProtectedBoxColoursFollowTheDisplay) {
  struct Case {
    const wchar_t* device;
    bool colourFlag;
    bool red;
    bool blueTitle;
  };
  const Case cases[] = {
      {L"240x320x16", true, true, true},
      {L"240x320x8", true, false, true},     // 8 bits: no red box, still a blue title
      {L"240x320x16", false, false, false},  // the tree found a poor display
  };
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  for (const Case& c : cases) {
    // The device description and the colour flag are state of the process, so they are set before
    // the dialog opens and put back right after it closes, ahead of the checks and the next case.
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", c.device);
    if (!c.colourFlag) ClearColourDisplayFlag();
    Colours box = {}, title = {}, pickerTitle = {};
    wchar_t name[kCategoryNameCapacity] = L"Cards";
    uint32_t icon = 1, prot = 0, type = 500;
    Script script;
    script
        .OnDialog(IDD_CATEGORY,
                  [&](HWND dlg) {
                    box = ColoursOf(dlg, IDC_CATEGORY_PROTECTED);
                    title = ColoursOf(dlg, IDC_PICK_TITLE);
                    Post(dlg, IDC_CATEGORY_ICON);
                  })
        .OnDialog(IDD_ICON_PICKER,
                  [&](HWND dlg) {
                    pickerTitle = ColoursOf(dlg, IDC_PICK_TITLE);
                    PostCancel(dlg);
                  })
        .OnDialog(IDD_CATEGORY, [&](HWND dlg) { PostCancel(dlg); });
    CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kEdit);
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
    ResetColourDisplayFlagForTesting();
    EXPECT_TRUE(script.Finished());
    // Compares two yes-or-no values, so the case also fails when the box is red on a display that
    // should not have it.
    EXPECT_EQ(box.text == RGB(255, 0, 0), c.red) << c.device << " flag " << c.colourFlag;
    EXPECT_EQ(box.back, window);
    // A COLORREF keeps blue in its highest colour byte, so 0x990000 is a blue of 153 with no red
    // or green.
    EXPECT_EQ(title.text == (COLORREF)0x990000, c.blueTitle) << c.device << " flag " << c.colourFlag;
    EXPECT_EQ(title.back, window) << "the category dialog's title line is on the window colour";
    if (c.blueTitle) {
      EXPECT_EQ(pickerTitle.text, (COLORREF)0x990000);
      EXPECT_EQ(pickerTitle.back, RGB(255, 255, 255)) << "the pickers' title line is on white";
    }
  }
}

// ---- Category template picker ---------------------------------------------

TEST_F(DialogsTest, TemplateInNewModeAppliesNameAndIconButKeepsTheType) {
  wchar_t name[kCategoryNameCapacity] = L"";
  uint32_t icon = 0, prot = 0, type = 0;
  bool applyBox = false;
  int rows = 0;
  std::wstring nameShown;
  uint32_t typeShown = 0;
  Script script;
  script.OnDialog(IDD_CATEGORY, [&](HWND dlg) { Post(dlg, IDC_CATEGORY_TEMPLATES); })
      .OnDialog(IDD_CATEGORY_TEMPLATE_PICKER,
                [&](HWND dlg) {
                  // The option to take over the icon starts ticked for a new category. In edit
                  // mode it starts clear, which is why the same picker leaves the icon alone in
                  // the next test.
                  applyBox = uitest::IsChecked(dlg, IDC_TEMPLATE_APPLY_ICON);
                  rows = ListView_GetItemCount(ListOf(dlg));
                  TapRow(dlg, 3);
                })
      .OnDialog(IDD_CATEGORY, [&](HWND dlg) {
        nameShown = ControlText(dlg, IDC_CATEGORY_NAME);
        typeShown = SelectedTypeKey(dlg);
        PostOk(dlg);
      });
  ASSERT_EQ(CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kNew), 1);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(applyBox);
  EXPECT_EQ(rows, kCategoryTemplateCount);
  EXPECT_EQ(nameShown, Text(11003));
  EXPECT_EQ(typeShown, 500u);
  EXPECT_EQ(std::wstring(name), Text(11003));
  EXPECT_EQ(icon, 22u);
  // The type went in as 0 and comes out as 500, the first entry of the list. It was not taken from
  // the template.
  EXPECT_EQ(type, 500u);
}

TEST_F(DialogsTest, TemplateInEditModeChangesOnlyTheName) {
  wchar_t name[kCategoryNameCapacity] = L"Secrets";
  uint32_t icon = 61, prot = 1, type = 502;
  bool applyBox = true;
  Script script;
  script.OnDialog(IDD_CATEGORY, [&](HWND dlg) { Post(dlg, IDC_CATEGORY_TEMPLATES); })
      .OnDialog(IDD_CATEGORY_TEMPLATE_PICKER,
                [&](HWND dlg) {
                  applyBox = uitest::IsChecked(dlg, IDC_TEMPLATE_APPLY_ICON);
                  // The row is selected and then confirmed with OK, the second way to choose
                  // besides tapping it. The script has to post OK here, as selecting alone does
                  // not close the picker.
                  ListView_SetItemState(ListOf(dlg), 0, LVIS_SELECTED, LVIS_SELECTED);
                  PostOk(dlg);
                })
      .OnDialog(IDD_CATEGORY, [&](HWND dlg) { PostOk(dlg); });
  ASSERT_EQ(CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kEdit), 1);
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(applyBox);
  EXPECT_EQ(std::wstring(name), Text(11000));
  EXPECT_EQ(icon, 61u);
  EXPECT_EQ(prot, 1u);
  EXPECT_EQ(type, 502u);
}

TEST_F(DialogsTest, TemplatePickerRowsAndNoSelection) {
  CategoryTemplateChoice choice = {};
  // An icon number the test can recognise. It must still be there afterwards, which shows that OK
  // without a selection leaves the caller's structure untouched.
  choice.icon = 99;
  std::vector<std::pair<std::wstring, int>> rows;
  Script script;
  script.OnDialog(IDD_CATEGORY_TEMPLATE_PICKER, [&](HWND dlg) {
    for (int r = 0; r < ListView_GetItemCount(ListOf(dlg)); ++r) rows.push_back({RowText(dlg, r), RowImage(dlg, r)});
    PostOk(dlg);  // nothing selected
  });
  EXPECT_EQ(CategoryTemplatePicker(nullptr, CategoryDialogMode::kNew, &choice), 0);
  EXPECT_EQ(choice.icon, 99u);
  ASSERT_EQ(rows.size(), (size_t)kCategoryTemplateCount);
  // Row 40 is the one named by 11040 (icon 0, the only card type value);
  // 11042 is no template, so row 42 is 11043.
  EXPECT_EQ(rows[0], std::make_pair(Text(11000), 87));
  EXPECT_EQ(rows[40], std::make_pair(Text(11040), 0));
  EXPECT_EQ(rows[42], std::make_pair(Text(11043), 1));
  // From row 42 on, the name id is 11001 plus the row because of the skipped id: 11001 + 49 =
  // 11050. This is the last row, so index 50 gives null.
  EXPECT_EQ(rows[49], std::make_pair(Text(11050), 46));
  EXPECT_EQ(CategoryTemplateAt(40)->cardType, 31u);
  EXPECT_EQ(CategoryTemplateAt(50), nullptr);
}

// ---- Icon picker ------------------------------------------------------------

// Icon 0 (a new category) is no row of the list: it opens at the top with
// nothing selected, so no other icon looks current and OK alone keeps 0.
TEST_F(DialogsTest, IconPickerOpenedOnIconZeroStartsOnTheFirstRowWithNothingChosen) {
  uint32_t icon = 0;
  int selected = -1, focused = -1, rows = 0;
  std::wstring first, last;
  Script script;
  script.OnDialog(IDD_ICON_PICKER, [&](HWND dlg) {
    selected = SelectedRow(dlg);
    focused = FocusedRow(dlg);
    rows = ListView_GetItemCount(ListOf(dlg));
    first = RowText(dlg, 0);
    last = RowText(dlg, kNamedIconCount - 1);
    EXPECT_EQ(RowImage(dlg, 0), 1);
    // The value behind a row is the row number, counted from 0, while its picture is the icon
    // number, counted from 1. The two must not be mixed up when a choice is turned into an icon.
    EXPECT_EQ(RowValue(dlg, 116), 116);
    PostOk(dlg);
  });
  ASSERT_EQ(IconPicker(nullptr, &icon), 0) << "OK with nothing chosen";
  EXPECT_EQ(selected, -1);
  // The focus rests on the first row although nothing is selected, so the two states have to be
  // queried separately.
  EXPECT_EQ(focused, 0);
  EXPECT_EQ(rows, kNamedIconCount);
  EXPECT_EQ(first, Text(12001));
  EXPECT_EQ(last, Text(12117));
  EXPECT_EQ(icon, 0u);
}

TEST_F(DialogsTest, IconPickerStartsOnTheGivenIconAndTapOrCancel) {
  // An icon stands on the row one below its number: 90 on row 89, and a tap on row 2 gives 3. The
  // row -1 means that nothing is preselected, which holds for numbers above 117, the last icon in
  // the list.
  struct Case {
    uint32_t start;
    bool tap;
    int tapRow;
    int result;
    uint32_t icon;
    int startRow;
  };
  const Case cases[] = {
      {90, false, 0, 0, 90, 89},   // cancel: unchanged
      {117, true, 2, 1, 3, 116},   // last icon, scrolled into view; tap chooses
      {118, true, 0, 1, 1, -1},    // a custom type's icon: nothing chosen, top shown
      {500, true, 5, 1, 6, -1},    // no such icon: the same
  };
  for (const Case& c : cases) {
    uint32_t icon = c.start;
    int startRow = -1;
    bool visible = false;
    Script script;
    script.OnDialog(IDD_ICON_PICKER, [&](HWND dlg) {
      startRow = SelectedRow(dlg);
      // Without a selection the list is expected at the top, so row 0 is checked in its place.
      visible = RowVisible(dlg, startRow < 0 ? 0 : startRow);
      if (c.tap) {
        TapRow(dlg, c.tapRow);
      } else {
        PostCancel(dlg);
      }
    });
    EXPECT_EQ(IconPicker(nullptr, &icon), c.result) << "start " << c.start;
    EXPECT_EQ(icon, c.icon) << "start " << c.start;
    EXPECT_EQ(startRow, c.startRow) << "start " << c.start;
    EXPECT_TRUE(visible) << "start " << c.start;
  }
}

// ---- Card type chooser -----------------------------------------------------

void WriteForms(const std::filesystem::path& path) {
  // Binary mode writes the line ends as they stand in the text; text mode would turn each CR LF
  // into CR CR LF.
  std::ofstream f(path, std::ios::binary);
  f << "<HalcyonForgeSafebinderCustomForms.1>\r\n"
       "<MyForm>\r\nLoyalty card\r\n1001\r\n1\r\n2001 SBF_UPPERALL Shop\r\n<EndForm>\r\n"
       "<MyForm>\r\nGym locker\r\n1002\r\n0\r\n2101 SBF_PIN Code\r\n<EndForm>\r\n";
}

TEST_F(DialogsTest, CardTypeChooserListsBuiltinTypesInTableOrderThenCustomTypes) {
  WalletFixture scratch("forms");
  const auto formsPath = scratch.dir() / "forms.ccd";
  WriteForms(formsPath);
  // The path is in the fixture's temporary folder, which is all this test needs the wallet fixture
  // for. The forms stay loaded until TearDown, after the folder is gone.
  ASSERT_EQ(LoadCustomForms(formsPath.u16string()), 1);
  ASSERT_EQ(CustomFormCount(), 2u);

  uint32_t key = 0;
  std::vector<std::pair<LPARAM, std::wstring>> rows;
  std::vector<int> images;
  std::wstring title, prompt;
  Script script;
  script.OnDialog(IDD_CARD_TYPE_CHOOSER, [&](HWND dlg) {
    title = ControlText(dlg, IDC_PICK_TITLE);
    prompt = ControlText(dlg, IDC_CARD_TYPE_PROMPT);
    for (int r = 0; r < ListView_GetItemCount(ListOf(dlg)); ++r) {
      rows.push_back({RowValue(dlg, r), RowText(dlg, r)});
      images.push_back(RowImage(dlg, r));
    }
    EXPECT_EQ(SelectedRow(dlg), 0);
    PostOk(dlg);
  });
  ASSERT_EQ(CardTypeChooser(nullptr, &key, L"Travel"), 1);
  // The two forms written above follow the built-in types. With 43 built-in rows, 0 to 42, they
  // land on rows 43 and 44 in the order of the file.
  ASSERT_EQ(rows.size(), kBuiltinCardTypeCount + 2);
  for (uint32_t i = 0; i < kBuiltinCardTypeCount; ++i) {
    const CardType* t = BuiltinCardTypeAt(i);
    EXPECT_EQ((uint32_t)rows[i].first, t->key) << "row " << i;
    EXPECT_EQ(rows[i].second, Text(t->name)) << "row " << i;
    EXPECT_EQ((uint32_t)images[i], t->icon) << "row " << i;
  }
  // The rows keep the order of the table and are not sorted by key, so a row cannot be worked out
  // from a key by subtraction alone.
  EXPECT_EQ(rows[40].first, 511) << "type 511 stands after 540";
  EXPECT_EQ(rows[43], std::make_pair((LPARAM)1001, std::wstring(L"Loyalty card")));
  EXPECT_EQ(rows[44], std::make_pair((LPARAM)1002, std::wstring(L"Gym locker")));
  EXPECT_EQ(images[44], (int)kCustomCardIcon);
  EXPECT_NE(title.find(L"Travel"), std::wstring::npos);
  EXPECT_EQ(prompt, Text(IDS_CARD_TYPE_PROMPT));
  EXPECT_EQ(key, 500u) << "OK takes the first row";
}

TEST_F(DialogsTest, CardTypeChooserPreselectsTheDefaultType) {
  WalletFixture scratch("preselect");
  const auto formsPath = scratch.dir() / "forms.ccd";
  WriteForms(formsPath);
  ASSERT_EQ(LoadCustomForms(formsPath.u16string()), 1);
  // Type 511 stands further down, so the types after 510 move up a row: 515 is on row 14, not 15.
  // Keys without a row, 0 and the removed 1003, start on row 0.
  struct Case {
    uint32_t start;
    int row;
  };
  // 1003 stands for a default type removed from the forms file.
  const Case cases[] = {{0, 0}, {515, 14}, {511, 40}, {1002, 44}, {1003, 0}};
  for (const Case& c : cases) {
    uint32_t key = c.start;
    int row = -1;
    bool visible = false;
    Script script;
    script.OnDialog(IDD_CARD_TYPE_CHOOSER, [&](HWND dlg) {
      row = SelectedRow(dlg);
      visible = RowVisible(dlg, row);
      // The tapped row differs from all the starting rows, so the result must come from the tap
      // and not from the preselection.
      TapRow(dlg, 41);
    });
    ASSERT_EQ(CardTypeChooser(nullptr, &key, L"Home"), 1);
    EXPECT_EQ(row, c.row) << "start " << c.start;
    EXPECT_TRUE(visible) << "start " << c.start;
    EXPECT_EQ(key, 541u) << "a tap on row 41 chooses type 541";
  }
}

TEST_F(DialogsTest, CardTypeChooserCancelKeepsTheKey) {
  uint32_t key = 526;
  Script script;
  script.OnDialog(IDD_CARD_TYPE_CHOOSER, [&](HWND dlg) { PostCancel(dlg); });
  EXPECT_EQ(CardTypeChooser(nullptr, &key, L"Home"), 0);
  EXPECT_EQ(key, 526u);
}

// ---- Pictures for the documentation ------------------------------------------

// With SB_DIALOGS_SCREENSHOTS set to a folder, saves each dialog as the
// device shows it (run under Xvfb for real pixels).
TEST_F(DialogsTest, Screenshots) {
  wchar_t dir[MAX_PATH] = {};
  // The call returns 0 when the variable is missing or empty. The test is then skipped, not
  // failed, so an ordinary run needs no folder.
  if (!GetEnvironmentVariableW(L"SB_DIALOGS_SCREENSHOTS", dir, MAX_PATH)) GTEST_SKIP() << "no folder given";
  WalletFixture scratch("shots");
  const auto formsPath = scratch.dir() / "forms.ccd";
  WriteForms(formsPath);
  ASSERT_EQ(LoadCustomForms(formsPath.u16string()), 1);
  auto shoot = [&](const wchar_t* file) {
    // Makes a step action for one picture. The folder is captured by value, so the returned
    // function holds its own copy of the array.
    return [dir, file](HWND dlg) {
      // Paints the dialog and its controls at once, then lets pending messages run before the
      // picture is taken. The script's timer can fire during that wait; its busy flag keeps the
      // step from starting again.
      RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      uitest::PumpFor(400);
      EXPECT_TRUE(uitest::SaveDeviceScreenPng(std::wstring(dir) + L"\\" + file));
      PostCancel(dlg);
    };
  };
  {
    wchar_t name[kCategoryNameCapacity] = L"Bank accounts";
    uint32_t icon = 61, prot = 1, type = 502;
    // Each dialog has its own block, so its script is destroyed before the next one is made.
    // Without that, the destructor of an older script would clear the pointer to the current one.
    Script script;
    script.OnDialog(IDD_CATEGORY, shoot(L"category_dialog.png"));
    CategoryDialog(nullptr, name, &icon, &prot, &type, nullptr, CategoryDialogMode::kEdit);
  }
  {
    uint32_t icon = 61;
    Script script;
    script.OnDialog(IDD_ICON_PICKER, shoot(L"icon_picker.png"));
    IconPicker(nullptr, &icon);
  }
  {
    uint32_t key = 502;
    Script script;
    script.OnDialog(IDD_CARD_TYPE_CHOOSER, shoot(L"card_type_chooser.png"));
    CardTypeChooser(nullptr, &key, L"Bank accounts");
  }
  {
    CategoryTemplateChoice choice = {};
    Script script;
    script.OnDialog(IDD_CATEGORY_TEMPLATE_PICKER, shoot(L"category_template_picker.png"));
    CategoryTemplatePicker(nullptr, CategoryDialogMode::kNew, &choice);
  }
}

}  // namespace
}  // namespace sb
