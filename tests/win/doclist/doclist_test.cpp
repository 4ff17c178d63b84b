// The document list control under Wine: what it lists, what a tap tells the
// parent, and its messages.
#include "platform/doclist.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace {

// Handed over as the id in the create record and expected back twice: as hdr.idFrom in
// notifications and from GetDlgCtrlID on the list window.
constexpr WORD kId = 2501;
// Pairs of description and pattern, each ended by a null, with an extra null closing the list. The
// nulls are part of the string, so it can't pass through code that stops at the first one.
const wchar_t kFilter[] = L"Wallet files\0*.wal\0\0";

// A temporary folder of fixture files, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    wchar_t name[MAX_PATH];
    // GetTempPathW ends its result with a backslash, so the name follows %s directly. The process
    // id and tick count keep separate runs apart.
    wsprintfW(name, L"%sdoclist-%lu-%lu", base, GetCurrentProcessId(), GetTickCount());
    path_ = name;
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { RemoveTree(path_); }
  const std::wstring& path() const { return path_; }
  std::wstring Sub(const std::wstring& rel) const { return path_ + L"\\" + rel; }
  void Folder(const std::wstring& rel) const { CreateDirectoryW(Sub(rel).c_str(), nullptr); }
  // Fills the file with bytes of 'x', since the tests look at size and name, not at content. Zero
  // bytes skips the write and leaves an empty file. The ASSERT returns from this helper only, not
  // from the calling test.
  void File(const std::wstring& rel, size_t bytes = 844) const {
    HANDLE h = CreateFileW(Sub(rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<char> data(bytes, 'x');
    DWORD written = 0;
    if (bytes) WriteFile(h, data.data(), static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(h);
  }

 private:
  // Works depth first, because RemoveDirectoryW only removes an empty directory. The search handle
  // is closed before that call, as an open search can keep the directory in use.
  static void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = fd.cFileName;
        // Without this skip the recursion would re-enter the same folder or climb into its parent.
        // In a do-while loop, continue still evaluates the condition, so the search moves on to
        // the next entry.
        if (name == L"." || name == L"..") continue;
        std::wstring full = dir + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
        else DeleteFileW(full.c_str());
      } while (FindNextFileW(find, &fd));
      FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
  }
  std::wstring path_;
};

// The main window's stand-in: records the list's notifications.
struct Received {
  UINT code;
  UINT_PTR id;
  int item;
  // An own copy of the text, so a test can compare it after the notification has been handled.
  std::wstring path;
};
// Global because ParentProc is a plain callback with no link to the fixture. SetUp clears it,
// otherwise one test would see another's notifications.
std::vector<Received> g_received;
// What ParentProc returns for DLN_CONFIRMDELETE: 0 lets the deletion go ahead, 1 refuses it.
LRESULT g_confirmAnswer = 0;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    // The cast is made for every WM_NOTIFY, but only the header is read until the code proves to
    // be one of the list's own. Anything else, such as a common control's notification, goes to
    // DefWindowProcW.
    auto* nm = reinterpret_cast<const DocListNotify*>(lp);
    if (nm->hdr.code == DLN_DOCUMENTOPENED || nm->hdr.code == DLN_CONFIRMDELETE || nm->hdr.code == DLN_RELAYOUT) {
      // A null path is recorded as an empty string, because std::wstring can't be built from a
      // null pointer.
      g_received.push_back({nm->hdr.code, nm->hdr.idFrom, nm->item, nm->path ? nm->path : L""});
      return nm->hdr.code == DLN_CONFIRMDELETE ? g_confirmAnswer : 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Handles what is queued now and returns as soon as the queue is empty; it doesn't wait for later
// messages.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class DocListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    g_confirmAnswer = 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DocListTestParent";
    // Runs for each test, so from the second one in a process it fails because the class already
    // exists. That is harmless: CreateWindowExW then uses the class registered earlier.
    RegisterClassW(&wc);
    // The parent has to be visible, since IsWindowVisible also checks the ancestors and the hint
    // test relies on it.
    parent_ = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | WS_VISIBLE, 0, 26, 240, 188,
                              nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(parent_);
  }
  // Destroying the parent takes the list and its inner view along. A test's TempFolder is a local
  // of the test body, so its files are already gone by this point.
  void TearDown() override { DestroyWindow(parent_); }

  // Also finds the list view inside the control, which Column and Tap work on. If creation fails,
  // view_ stays null. A null folder asks for the device's documents folder.
  HWND Create(const wchar_t* folder) {
    DocListCreate create = {};
    create.dwStructSize = DOCLIST_CREATE_DEVICE_SIZE;
    create.hwndParent = parent_;
    create.folder = folder;
    create.filter = kFilter;
    create.id = kId;
    list_ = DocList_Create(&create);
    if (list_) view_ = FindWindowExW(list_, nullptr, WC_LISTVIEWW, nullptr);
    return list_;
  }

  // Reads one column from top to bottom in display order, so comparing the result checks sorting
  // as well as content. Column 0 is the name without extension, 1 the date and 2 the size.
  std::vector<std::wstring> Column(int sub) {
    std::vector<std::wstring> texts;
    int count = ListView_GetItemCount(view_);
    for (int i = 0; i < count; ++i) {
      wchar_t text[MAX_PATH] = L"";
      ListView_GetItemText(view_, i, sub, text, MAX_PATH);
      texts.push_back(text);
    }
    return texts;
  }

  // Aims at the middle of the item's label, in the view's client coordinates. Press and release
  // are both posted before pumping, so the release is already queued if the view looks for it
  // while handling the press.
  void Tap(int item) {
    RECT rc = {};
    ASSERT_TRUE(ListView_GetItemRect(view_, item, &rc, LVIR_LABEL));
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    PostMessageW(view_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(view_, WM_LBUTTONUP, 0, at);
    Pump();
  }

  std::wstring Selected(WPARAM capacity = MAX_PATH, LRESULT* result = nullptr) {
    wchar_t buffer[MAX_PATH];
    // The filler makes an empty result meaningful: it can only come from the control having
    // written a terminator at the start.
    wmemset(buffer, L'?', MAX_PATH);
    LRESULT r = SendMessageW(list_, DLM_GETSELECTEDPATH, capacity, reinterpret_cast<LPARAM>(buffer));
    if (result) *result = r;
    return capacity ? std::wstring(buffer) : std::wstring();
  }

  HWND parent_ = nullptr;
  HWND list_ = nullptr;
  HWND view_ = nullptr;
};

TEST_F(DocListTest, ListsWalletsOfTheFolderAndOneSubfolderLevelSortedByName) {
  TempFolder docs;
  docs.File(L"beta.wal", 3000);
  docs.File(L"Alpha.wal", 844);
  docs.File(L"notes.txt");
  docs.File(L"Zeta.WAL", 0);
  docs.File(L"kept.walx");
  docs.Folder(L"Personal");
  docs.File(L"Personal\\gamma.wal", 1025);
  docs.Folder(L"Personal\\Deeper");
  docs.File(L"Personal\\Deeper\\delta.wal");
  ASSERT_TRUE(Create(docs.path().c_str()));
  ASSERT_TRUE(view_);

  // The order ignores case; by character code, "Zeta" would come before "beta". The .WAL file
  // shows that the pattern ignores case too, while .walx and the file two levels down stay out.
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma", L"Zeta"}));
  // Sizes round up to whole kilobytes: 844 bytes give 1K, 3000 give 3K and 1025 give 2K, while an
  // empty file stays at 0K.
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"1K", L"3K", L"2K", L"0K"}));
  for (const auto& date : Column(1)) EXPECT_FALSE(date.empty());
  wchar_t cls[64];
  GetClassNameW(list_, cls, 64);
  EXPECT_STREQ(cls, kDocListClass);
  EXPECT_EQ(GetDlgCtrlID(list_), kId);
}

TEST_F(DocListTest, TapSendsTheOpenNotificationWithThePath) {
  TempFolder docs;
  docs.File(L"a.wal");
  docs.Folder(L"Sub");
  docs.File(L"Sub\\b.wal");
  ASSERT_TRUE(Create(docs.path().c_str()));

  Tap(1);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].code, DLN_DOCUMENTOPENED);
  EXPECT_EQ(g_received[0].id, kId);
  EXPECT_EQ(g_received[0].item, 1);
  EXPECT_EQ(g_received[0].path, docs.Sub(L"Sub\\b.wal"));
}

TEST_F(DocListTest, EnterOpensTheSelectedDocument) {
  TempFolder docs;
  docs.File(L"only.wal");
  ASSERT_TRUE(Create(docs.path().c_str()));
  SendMessageW(list_, DLM_ACTIVATE, 0, 0);
  // Sent straight to the view, so the notification must have arrived when the call returns,
  // without pumping. The single entry expected below also shows that DLM_ACTIVATE doesn't open
  // anything by itself.
  SendMessageW(view_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].path, docs.Sub(L"only.wal"));
}

TEST_F(DocListTest, SelectedPathMessage) {
  TempFolder docs;
  docs.File(L"m.wal");
  docs.File(L"n.wal");
  ASSERT_TRUE(Create(docs.path().c_str()));

  LRESULT result = -1;
  EXPECT_EQ(Selected(MAX_PATH, &result), L"");
  EXPECT_EQ(result, 0);

  EXPECT_EQ(SendMessageW(list_, DLM_ACTIVATE, 0, 0), 1);  // selects the first
  EXPECT_EQ(Selected(MAX_PATH, &result), docs.Sub(L"m.wal"));
  EXPECT_EQ(result, 1);

  Tap(1);
  EXPECT_EQ(Selected(MAX_PATH, &result), docs.Sub(L"n.wal"));

  // A buffer too small gets nothing rather than a cut path.
  EXPECT_EQ(Selected(docs.Sub(L"n.wal").size(), &result), L"");
  // The capacity was the path's length, one short of what the terminator needs: a path of 40
  // characters takes 41.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(SendMessageW(list_, DLM_GETSELECTEDPATH, MAX_PATH, 0), 0);
}

TEST_F(DocListTest, RefreshFindsNewFilesAndKeepsTheSelection) {
  TempFolder docs;
  docs.File(L"b.wal");
  ASSERT_TRUE(Create(docs.path().c_str()));
  SendMessageW(list_, DLM_ACTIVATE, 0, 0);
  // Sorts ahead of the selected "b", which moves from row 0 to row 1. The selection must therefore
  // follow the document and not the row number.
  docs.File(L"a.wal");
  EXPECT_EQ(SendMessageW(list_, DLM_REFRESH, 0, 0), 2);
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(Selected(), docs.Sub(L"b.wal"));
}

TEST_F(DocListTest, SelectByPathAndTheHintOfAnEmptyList) {
  TempFolder docs;
  ASSERT_TRUE(Create(docs.path().c_str()));
  EXPECT_EQ(SendMessageW(list_, DLM_SETEMPTYTEXT, 0, reinterpret_cast<LPARAM>(L"No wallets yet.")), 1);
  HWND hint = FindWindowExW(list_, nullptr, L"Static", nullptr);
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(IsWindowVisible(hint)) << "an empty list says what to do";
  EXPECT_EQ(uitest::TextOf(hint), L"No wallets yet.");

  docs.File(L"a.wal");
  docs.File(L"b.wal");
  EXPECT_EQ(SendMessageW(list_, DLM_REFRESH, 0, 0), 2);
  EXPECT_FALSE(IsWindowVisible(hint));
  // The lookup ignores case, and the selected path comes back as the file is really named.
  EXPECT_EQ(SendMessageW(list_, DLM_SELECTDOCUMENT, 0, reinterpret_cast<LPARAM>(docs.Sub(L"B.WAL").c_str())), 1);
  EXPECT_EQ(Selected(), docs.Sub(L"b.wal"));
  EXPECT_EQ(SendMessageW(list_, DLM_SELECTDOCUMENT, 0, reinterpret_cast<LPARAM>(docs.Sub(L"c.wal").c_str())), 0);
  EXPECT_EQ(Selected(), docs.Sub(L"b.wal")) << "an unlisted path leaves the selection";
}

TEST_F(DocListTest, DeleteAsksTheParentAndTouchesOnlyListedFiles) {
  TempFolder docs;
  docs.File(L"keep.wal");
  docs.File(L"gone.wal");
  docs.File(L"other.txt");
  ASSERT_TRUE(Create(docs.path().c_str()));
  Tap(0);  // "gone"
  // Drops the open notification caused by the tap, so the counts below cover the deletion alone.
  g_received.clear();

  wchar_t buffer[MAX_PATH] = L"";
  g_confirmAnswer = 1;  // the parent says no
  EXPECT_EQ(SendMessageW(list_, DLM_DELETEDOCUMENT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
  EXPECT_EQ(GetFileAttributesW(docs.Sub(L"gone.wal").c_str()) != INVALID_FILE_ATTRIBUTES, true);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].code, DLN_CONFIRMDELETE);
  EXPECT_EQ(g_received[0].path, docs.Sub(L"gone.wal"));

  g_received.clear();
  g_confirmAnswer = 0;
  // The buffer works both ways: empty on entry means the selected document, and on success it
  // holds the deleted path.
  buffer[0] = 0;
  EXPECT_EQ(SendMessageW(list_, DLM_DELETEDOCUMENT, 0, reinterpret_cast<LPARAM>(buffer)), 1);
  EXPECT_EQ(std::wstring(buffer), docs.Sub(L"gone.wal"));
  EXPECT_EQ(GetFileAttributesW(docs.Sub(L"gone.wal").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"keep"}));
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[1].code, DLN_RELAYOUT);

  // A path that is not a listed document is never deleted.
  std::wstring other = docs.Sub(L"other.txt");
  wcscpy(buffer, other.c_str());
  EXPECT_EQ(SendMessageW(list_, DLM_DELETEDOCUMENT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
  EXPECT_NE(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DocListTest, NoFolderMeansTheDevicesDocumentsFolder) {
  TempFolder root;
  root.Folder(L"My Documents");
  root.File(L"My Documents\\sample.wal");
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root.path().c_str());
  ASSERT_TRUE(Create(nullptr));
  // The variable belongs to the whole process, so it is removed at once to keep it from later
  // tests. The list has already been filled by then.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"sample"}));
}

TEST_F(DocListTest, RefusesABadCreateRecord) {
  DocListCreate create = {};
  create.hwndParent = parent_;
  create.dwStructSize = 12;
  EXPECT_EQ(DocList_Create(&create), nullptr);
  // Makes the size valid again, so that the next call tests the null parent.
  create.dwStructSize = sizeof(create);
  create.hwndParent = nullptr;
  EXPECT_EQ(DocList_Create(&create), nullptr);
  EXPECT_EQ(DocList_Create(nullptr), nullptr);
}

// With SB_SCREENSHOT_OUT naming a PNG file, shows the list as the main window
// has it on a 240 x 320 device and saves the screen there.
TEST_F(DocListTest, SavesAScreenshotWhenAsked) {
  wchar_t out[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"SB_SCREENSHOT_OUT", out, MAX_PATH);
  // The call returns 0 when the variable is missing, and the size needed when the buffer is too
  // small, in which case out holds no usable path.
  if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "SB_SCREENSHOT_OUT not set";
  TempFolder docs;
  docs.File(L"Personal.wal", 5120);
  docs.File(L"Bank cards.wal", 17408);
  docs.File(L"sample.wal", 2900);
  docs.Folder(L"Family");
  docs.File(L"Family\\Household.wal", 9000);
  docs.File(L"Family\\Travel documents and passports.wal", 31000);
  MoveWindow(parent_, 0, 26, 240, 268, TRUE);
  SetWindowTextW(parent_, L"Safebinder Max");
  SetForegroundWindow(parent_);
  ASSERT_TRUE(Create(docs.path().c_str()));
  MoveWindow(list_, 0, 0, 240, 188, TRUE);
  SendMessageW(list_, DLM_REFRESH, 0, 0);
  SendMessageW(list_, DLM_ACTIVATE, 0, 0);
  // Painting is driven by messages, so they have to run before the screen is captured.
  uitest::PumpFor(300);
  EXPECT_TRUE(uitest::SaveDeviceScreenPng(out));
}

}  // namespace
}  // namespace sb
