// The device's save page, driven by taps: the title bar's OK, the menu bar's
// buttons and the input panel's keys.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device_paths.h"
#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/menu_bar.h"
#include "platform/shell.h"
#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace {

using uitest::DialogAnswerer;
using uitest::TypeOnInputPanel;

// Pairs of a shown name and a pattern, each ended by a null. The list ends with an empty string,
// which the literal's own terminator supplies after the last \0.
constexpr wchar_t kFilter[] = L"Wallet files\0*.wal\0Text files\0*.txt\0";

// Taps 15 pixels in from the right edge of the screen, at half the bar's height. The tap goes to
// the shell's title bar window, not to the page.
void TapTitleBarOk() {
  const int w = DeviceScreenWidth();
  uitest::Tap(ShellTitleBarWindow(), POINT{w - 15, kTitleBarHeight / 2});
}

// Finds the button by its command, so the tests do not depend on the order of the buttons. A
// missing button records a failure without ending the test, and the caller carries on.
void TapMenuBar(HWND page, UINT command) {
  HWND bar = MenuBarOf(page);
  for (int i = 0; i < MenuBarButtonCount(bar); ++i)
    if (MenuBarButtonCommand(bar, i) == command) {
      RECT r = MenuBarButtonRect(bar, i);
      uitest::Tap(bar, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      return;
    }
  ADD_FAILURE() << "no menu-bar button " << command;
}

void ClearName(HWND page) { SetDlgItemTextW(page, IDC_SAVE_NAME, L""); }

// Puts "|" after each item, so one string comparison checks the items, their number and their
// order.
std::wstring ComboItems(HWND page, int id) {
  std::wstring all;
  HWND combo = GetDlgItem(page, id);
  const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // CB_GETLBTEXT is given no buffer size, so the array must be large enough for the longest
    // item; the names used here are short.
    wchar_t text[MAX_PATH] = L"";
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    all += text;
    all += L"|";
  }
  return all;
}

class SavePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"sb-save-" + std::to_wstring(GetCurrentProcessId());
    docs_ = root_ + L"\\My Documents";
    CreateDirectoryW(root_.c_str(), nullptr);
    CreateDirectoryW(docs_.c_str(), nullptr);
    CreateDirectoryW((docs_ + L"\\Work").c_str(), nullptr);
    // A folder two levels down, which the page's folder list must leave out.
    CreateDirectoryW((docs_ + L"\\Work\\Deeper").c_str(), nullptr);
    CreateDirectoryW((docs_ + L"\\Hidden").c_str(), nullptr);
    // CreateDirectoryW takes no attributes, so the folder is hidden in a second step.
    SetFileAttributesW((docs_ + L"\\Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // The lower-case name tests the sorting: by character code "Work" would come before "archive",
    // but the page is expected to list "archive" first.
    CreateDirectoryW((docs_ + L"\\archive").c_str(), nullptr);
    // An empty file is enough to bring up the question about replacing it. The handle is closed at
    // once so that it cannot block the deletion in TearDown.
    HANDLE f = CreateFileW((docs_ + L"\\Old.wal").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root_.c_str());
    ofn_.lStructSize = sizeof ofn_;
    ofn_.lpstrFilter = kFilter;
    // The record points into the fixture, so the path can be read from buffer_ after the call
    // returns. nMaxFile counts characters, not bytes.
    ofn_.lpstrFile = buffer_;
    ofn_.nMaxFile = MAX_PATH;
    ofn_.lpstrDefExt = L"wal";
    ofn_.Flags = OFN_OVERWRITEPROMPT;
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
    ShellResetForTesting();
    // RemoveDirectoryW removes only empty folders, so "Deeper" goes before "Work", and the file
    // and all subfolders go before the documents folder and the root.
    for (const wchar_t* sub : {L"\\Work\\Deeper", L"\\Work", L"\\Hidden", L"\\archive"})
      RemoveDirectoryW((docs_ + sub).c_str());
    DeleteFileW((docs_ + L"\\Old.wal").c_str());
    RemoveDirectoryW(docs_.c_str());
    RemoveDirectoryW(root_.c_str());
  }

  std::wstring root_, docs_;
  wchar_t buffer_[MAX_PATH] = L"";
  OPENFILENAMEW ofn_{};
};

TEST_F(SavePageTest, TypedNameAndChosenSubfolderWithTheTitleBarOk) {
  DialogAnswerer answer;
  RECT page{};
  std::wstring folders, types;
  bool panelUp = false;
  // The handler runs while DeviceGetSaveFileName is still waiting for the page, so what it sees is
  // kept in locals and checked after the call returns.
  answer.OnTemplate(kSaveDialogTemplate, [&](HWND dlg) {
    GetWindowRect(dlg, &page);
    folders = ComboItems(dlg, IDC_SAVE_FOLDER);
    types = ComboItems(dlg, IDC_SAVE_TYPE);
    panelUp = InputPanelShown();
    EXPECT_EQ(ShellTitleOf(dlg), L"Save As");
    EXPECT_TRUE(ShellOkButtonShown(dlg));
    // The test sets no focus first, so the keys reach the name only if the page opened with the
    // focus there.
    TypeOnInputPanel(L"Trip Plans");
    // Index 2 follows "None" and "archive". CB_SETCURSEL sends no selection notice to the dialog,
    // so the page has to read the choice when OK is tapped.
    SendDlgItemMessageW(dlg, IDC_SAVE_FOLDER, CB_SETCURSEL, 2, 0);  // "Work"
    TapTitleBarOk();
  });
  ASSERT_TRUE(DeviceGetSaveFileName(&ofn_));
  EXPECT_EQ(std::wstring(buffer_), docs_ + L"\\Work\\Trip Plans.wal");
  // The filter index counts from 1, so this is "Wallet files".
  EXPECT_EQ(ofn_.nFilterIndex, 1u);
  // Both offsets are character positions in the full path: the first letter of the file name, and
  // the first letter after its dot.
  EXPECT_EQ(std::wstring(buffer_ + ofn_.nFileOffset), L"Trip Plans.wal");
  EXPECT_EQ(std::wstring(buffer_ + ofn_.nFileExtension), L"wal");
  // Only the documents folder and its direct, visible subfolders, sorted.
  EXPECT_EQ(folders, L"None|archive|Work|");
  EXPECT_EQ(types, L"Wallet files|Text files|");
  // The page covers the device screen below the title bar, and the name's
  // edit raised the input panel, which goes with the page.
  EXPECT_EQ(page.left, 0);
  EXPECT_EQ(page.top, kTitleBarHeight);
  EXPECT_EQ(page.right, DeviceScreenWidth());
  EXPECT_TRUE(panelUp);
  EXPECT_FALSE(InputPanelShown());
}

TEST_F(SavePageTest, RefusesBadNamesAndAsksBeforeReplacing) {
  DialogAnswerer answer;
  // A name that is nothing once its trailing dots and spaces go asks for a
  // name; the others cannot be file names.
  const wchar_t* bad[] = {L"", L"   ..", L"a/b", L"x:y", L"CON", L"nul.txt"};
  int tried = 0;
  answer.OnTemplate(kSaveDialogTemplate, [&](HWND dlg) {
    for (const wchar_t* name : bad) {
      DialogAnswerer refusal;
      // The first two names are empty once trimmed and get the request for a name; the other four
      // get the message that the name cannot be used.
      refusal.PressOnText(tried < 2 ? L"Enter a name" : L"cannot", IDOK);
      SetDlgItemTextW(dlg, IDC_SAVE_NAME, name);
      SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      // Waits up to three seconds for this name's message to be answered. Each pass has its own
      // answerer, so a count of one belongs to this name alone.
      uitest::PumpUntil([&] { return refusal.Answered() == 1; }, 3000);
      EXPECT_EQ(refusal.Answered(), 1) << "refused: '" << name << "'";
      EXPECT_TRUE(IsWindowVisible(dlg));
      ++tried;
    }
    // An existing file: No keeps the page, Yes takes it.
    {
      DialogAnswerer no;
      no.PressOnText(L"Old.wal already exists", IDNO);
      // Typed without an extension, so the question about "Old.wal" also shows that the extension
      // is added before the check for an existing file.
      SetDlgItemTextW(dlg, IDC_SAVE_NAME, L"Old");
      SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      EXPECT_EQ(no.Answered(), 1);
      EXPECT_TRUE(IsWindowVisible(dlg));
    }
    DialogAnswerer yes;
    yes.PressOnText(L"Old.wal already exists", IDYES);
    // The name is still "Old", because answering No kept the page as it was.
    TapMenuBar(dlg, IDOK);  // the menu bar's Save
    // The answerer has to stay alive until the question has been answered, so the handler waits
    // here before it returns.
    uitest::PumpUntil([&] { return yes.Answered() == 1; }, 3000);
  });
  ASSERT_TRUE(DeviceGetSaveFileName(&ofn_));
  // Shows that the handler went through all six names.
  EXPECT_EQ(tried, 6);
  EXPECT_EQ(std::wstring(buffer_), docs_ + L"\\Old.wal");
}

TEST_F(SavePageTest, ThePathMustFitTheCallersBufferAndCancelLeavesItAlone) {
  wcscpy(buffer_, L"Suggested");
  // "\Suggested.wal" needs 14 characters after the folder, plus the terminator, which is more than
  // the 8 allowed here.
  ofn_.nMaxFile = static_cast<DWORD>(docs_.size() + 8);  // room for "\x.wal" only
  DialogAnswerer answer;
  std::wstring shownName;
  int refused = 0;
  answer.OnTemplate(kSaveDialogTemplate, [&](HWND dlg) {
    shownName = uitest::ControlText(dlg, IDC_SAVE_NAME);
    DialogAnswerer tooLong;
    tooLong.PressOnText(L"too long", IDOK);
    // A sent message returns only after the page has handled it, message box included, so the
    // count can be read on the next line.
    SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    refused = tooLong.Answered();
    // The refusal left the page open, so it still takes Cancel, which makes the call return false
    // with the caller's text untouched.
    TapMenuBar(dlg, IDCANCEL);
  });
  EXPECT_FALSE(DeviceGetSaveFileName(&ofn_));
  EXPECT_EQ(shownName, L"Suggested");
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(std::wstring(buffer_), L"Suggested");
}

// Each record is a copy of the valid one with a single field spoiled, so that field alone accounts
// for the refusal. No answerer is set up, so a page that did open would have nothing to close it.
TEST_F(SavePageTest, UnusableRecordsAreRefusedWithoutAPage) {
  EXPECT_FALSE(DeviceGetSaveFileName(nullptr));
  OPENFILENAMEW none = ofn_;
  none.lpstrFile = nullptr;
  EXPECT_FALSE(DeviceGetSaveFileName(&none));
  OPENFILENAMEW small = ofn_;
  small.lStructSize = 12;
  EXPECT_FALSE(DeviceGetSaveFileName(&small));
}

}  // namespace
}  // namespace sb
