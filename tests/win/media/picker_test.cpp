// The file picker under Wine, on a device tree of its own: which files it
// lists and in what order, what OK and Cancel give back, and its screen.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/file_picker.h"
#include "dialogs/file_picker_ids.h"
#include "res/resource.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/resources.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

// Gives each test a device tree in the temporary folder and a way to drive the modal picker. SetUp
// builds the files and points SAFEBINDER_DEVICE_ROOT at them. Run then opens the picker, which
// blocks, while a timer calls Tick until the dialog's list is visible and hands the dialog to the
// test's action. That action has to close the dialog, or Run does not return.
class PickerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    library_ = LoadLibraryW(L"safebindermaxres");
    ASSERT_NE(library_, nullptr) << "safebindermaxres.dll beside the test";
    SetResourceInstanceForTesting(library_);
  }
  static void TearDownTestSuite() {
    // The resource instance is cleared before the library is freed, so that it does not refer to
    // an unloaded module.
    SetResourceInstanceForTesting(nullptr);
    if (library_) FreeLibrary(library_);
  }
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; the removal below clears
    // what an earlier run with the same id left behind.
    root_ = fs::temp_directory_path() / ("sb_picker_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root_);
    // Unsorted names with mixed case, at several depths, and some near misses: ".bmp" and ".wav"
    // are endings alone, and "photo.jpg.txt" has its picture ending in the middle.
    for (const char* f : {"My Documents/Photos/passport.jpeg", "My Documents/Photos/holiday.GIF", "a.2bp",
                          "B.BMP", ".bmp", ".wav", "sub/deep/deeper/z.png", "sub/ring.wav", "notes.txt",
                          "Windows/chimes.WAV", "photo.jpg.txt"}) {
      fs::create_directories((root_ / f).parent_path());
      // One byte is not a picture or a sound, so the files that get listed are chosen by name and
      // not by content.
      std::ofstream((root_ / f).string()) << "x";
    }
    fs::create_directories(root_ / "folder.jpg");  // a folder is no file
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root_.wstring().c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
    std::error_code ec;
    // With an error code, a file that cannot be deleted does not throw out of TearDown.
    fs::remove_all(root_, ec);
  }

  // Runs the picker; `act` gets the dialog once its list is filled.
  int Run(PickKind kind, wchar_t* out, std::function<void(HWND)> act) {
    act_ = std::move(act);
    acted_ = false;
    // A timer without a window posts to this thread's queue, so the picker's own message loop is
    // what calls Tick while PickFile blocks.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, &PickerTest::Tick);
    // Setting this after the timer starts is early enough, because Tick runs only when this thread
    // dispatches messages, and that begins inside PickFile.
    current_ = this;
    int r = PickFile(nullptr, kind, out);
    KillTimer(nullptr, timer);
    current_ = nullptr;
    EXPECT_TRUE(acted_) << "the picker's list never showed";
    return r;
  }
  static std::vector<std::wstring> Rows(HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_FILE_PICKER_LIST);
    std::vector<std::wstring> rows;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
      wchar_t buf[MAX_PATH] = {};
      ListView_GetItemText(list, i, 0, buf, MAX_PATH);
      rows.push_back(buf);
    }
    return rows;
  }
  static void Select(HWND dlg, int row) {
    HWND list = GetDlgItem(dlg, IDC_FILE_PICKER_LIST);
    // Index -1 addresses all rows, so any earlier selection is cleared first. A row of -1 then
    // leaves nothing selected.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    if (row >= 0) ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }

  fs::path root_;
  static HMODULE library_;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    PickerTest* t = current_;
    if (!t || t->acted_) return;
    HWND dlg = uitest::FindDialogByTemplate(IDD_FILE_PICKER);
    // The dialog can exist before its list is ready; the list being visible is the sign. Until
    // then each tick returns and the next one, about 30 ms later, looks again.
    if (!dlg || !IsWindowVisible(GetDlgItem(dlg, IDC_FILE_PICKER_LIST))) return;
    // Set before the action runs, because an action that pumps messages lets the timer fire again,
    // and Tick would otherwise start it a second time.
    t->acted_ = true;
    t->act_(dlg);
  }
  // A timer callback gets no pointer of the caller's, so Tick finds the fixture here. Only one Run
  // can be active at a time.
  static PickerTest* current_;
  std::function<void(HWND)> act_;
  bool acted_ = false;
};
HMODULE PickerTest::library_ = nullptr;
PickerTest* PickerTest::current_ = nullptr;

TEST_F(PickerTest, PicturesAreEveryListedEndingInNameOrderAndOkGivesTheDevicePath) {
  wchar_t out[kPickedPathChars] = L"unchanged";
  std::vector<std::wstring> rows;
  std::wstring title;
  // Neither a row nor the -1 for "none", so the check below fails if the action did not run.
  int selected = -2;
  RECT placed = {}, client = {};
  int r = Run(PickKind::Pictures, out, [&](HWND dlg) {
    rows = Rows(dlg);
    // The list runs under the title across the whole width, one pixel past
    // each side and the bottom edge, after the input panel changed too.
    SendMessageW(dlg, WM_SETTINGCHANGE, 224, 0);
    GetClientRect(dlg, &client);
    GetWindowRect(GetDlgItem(dlg, IDC_FILE_PICKER_LIST), &placed);
    // Turns the list's screen coordinates into the dialog's; the count of 2 maps the rectangle as
    // its two corner points.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&placed), 2);
    title = uitest::ControlText(dlg, IDC_FILE_PICKER_TITLE);
    selected = ListView_GetNextItem(GetDlgItem(dlg, IDC_FILE_PICKER_LIST), -1, LVNI_SELECTED);
    Select(dlg, 2);
    // Posted and not sent, so the action and Tick finish before the dialog handles the button.
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  // No ".gif", no 4-character names, no folders, no other endings.
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"a.2bp", L"B.BMP", L"passport.jpeg", L"z.png"}));
  EXPECT_EQ(title, L"Choose a Picture");
  EXPECT_EQ(placed.left, -1);
  EXPECT_EQ(placed.right, client.right + 1);
  EXPECT_EQ(placed.bottom, client.bottom + 1);
  EXPECT_GT(placed.top, 0);
  EXPECT_EQ(selected, -1) << "nothing is chosen before a tap";
  EXPECT_EQ(r, 1);
  // The path starts at the device's root, without the temporary folder of the host.
  EXPECT_STREQ(out, L"\\My Documents\\Photos\\passport.jpeg");
}

TEST_F(PickerTest, SoundsAreTheWaveFilesAndCancelGivesNothing) {
  wchar_t out[kPickedPathChars] = L"unchanged";
  std::vector<std::wstring> rows;
  int r = Run(PickKind::Sounds, out, [&](HWND dlg) {
    rows = Rows(dlg);
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"chimes.WAV", L"ring.wav"}));
  EXPECT_EQ(r, 0);
  // A cancelled picker leaves the caller's buffer as it was, so callers must go by the return
  // value.
  EXPECT_STREQ(out, L"unchanged");
  // OK with no row selected chooses nothing either.
  r = Run(PickKind::Sounds, out, [&](HWND dlg) {
    Select(dlg, -1);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(out, L"unchanged");
}

TEST_F(PickerTest, AnEmptyDeviceGivesAnEmptyList) {
  // Empties the tree SetUp built; the environment variable still names the same folder.
  fs::remove_all(root_);
  fs::create_directories(root_);
  wchar_t out[kPickedPathChars] = L"unchanged";
  size_t count = 99;
  int r = Run(PickKind::Pictures, out, [&](HWND dlg) {
    count = Rows(dlg).size();
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(r, 0);
}

TEST_F(PickerTest, TheWalkAloneFindsTheSameFilesWithTheirPaths) {
  std::vector<PickableFile> files = FindPickableFiles(PickKind::Pictures);
  // An ASSERT, because the lines below index the fourth entry.
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[3].path, L"\\sub\\deep\\deeper\\z.png");
  EXPECT_EQ(files[3].name, L"z.png");
  // A walk told to stop stops.
  std::atomic<bool> cancel{true};
  // The flag is already set when the walk starts, so not even the first file may come back.
  EXPECT_TRUE(FindPickableFiles(PickKind::Pictures, &cancel).empty());
}

// With SB_MEDIA_SCREENSHOTS set to a folder, saves the picker's screen.
TEST_F(PickerTest, Screenshots) {
  wchar_t dir[MAX_PATH];
  if (!GetEnvironmentVariableW(L"SB_MEDIA_SCREENSHOTS", dir, MAX_PATH)) GTEST_SKIP() << "no folder given";
  for (const char* f : {"My Documents/Photos/beach.jpg", "My Documents/Photos/card front.png",
                        "My Documents/Photos/card back.png", "My Documents/Scans/passport.bmp",
                        "My Documents/Scans/licence.bmp", "Windows/wallpaper.jpg"}) {
    fs::create_directories((root_ / f).parent_path());
    std::ofstream((root_ / f).string()) << "x";
  }
  wchar_t out[kPickedPathChars] = L"";
  Run(PickKind::Pictures, out, [&](HWND dlg) {
    Select(dlg, 3);
    // Runs messages for a while so that the new selection is painted before the picture is taken.
    uitest::PumpFor(200);
    EXPECT_TRUE(uitest::SaveDeviceScreenPng(std::wstring(dir) + L"\\file_picker.png"));
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
}

}  // namespace
}  // namespace sb
