// A card copied by the program as another program sees it, and a broken
// block that another program put on the clipboard. The test process keeps
// the clipboard's owner alive while the peer reads (wine-notes).
#include <windows.h>

#include <string>

#include "app/app_context.h"
#include "gtest/gtest.h"
#include "store/card_clipboard.h"
#include "store_win32/clipboard.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/commands/commands_util.h"

namespace sb {
namespace cmdtest {
namespace {

// Runs a second process against the clipboard in both directions: the peer reads a card copied
// here, and this process then meets a malformed block the peer has placed. PeerPath and StartPeer
// launch the helper from the test program's own folder, and WaitExit turns the process handle into
// an exit code and closes it. In the second direction two named events order the steps: the peer
// signals ready once the clipboard is filled, the test makes its checks, then signals done so that
// the peer can leave.
std::wstring PeerPath() {
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir = self;
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"commands_clip_peer.exe";
}

// Starts the peer with `args`; its process handle (caller closes), or null.
HANDLE StartPeer(const std::wstring& args) {
  std::wstring line = L"\"" + PeerPath() + L"\" " + args;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into the command line while parsing it, so it gets the string's own
  // writable buffer.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

DWORD WaitExit(HANDLE process) {
  // 255 remains when the wait times out; the peer itself returns only 0 to 4 or 9, so a timeout
  // can't pass for one of its results.
  DWORD code = 255;
  if (WaitForSingleObject(process, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

class ClipboardProcess : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    EmptyTheClipboard();
    wallet_ = Path(L"peer.wal");
    ASSERT_TRUE(apptest::MakeWallet(wallet_, kPassword));
    ASSERT_EQ(Ctx().wallet.Open(U(wallet_.c_str()), U(kPassword)), OpenResult::Opened);
    ASSERT_EQ(Ctx().wallet.CheckPassword(U(kPassword)), 1);
    safe_ = Ctx().wallet.AddCategory(u"Safe", kBankType, 1, 2);
    card_ = AddCard(Ctx().wallet, safe_, kBankType, u"Savings", CardData({{503, u"Main bank"}, {507, u"4711"}}));
    ASSERT_NE(card_, 0u);
  }
  void TearDown() override {
    EmptyTheClipboard();
    ShellTest::TearDown();
  }
  std::wstring wallet_;
  uint32_t safe_ = 0, card_ = 0;
};

TEST_F(ClipboardProcess, AnotherProgramReadsTheCopiedCardAsText) {
  HWND owner = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(CopyCard(owner, Ctx().wallet, card_), 1);
  const std::wstring out = Path(L"read.txt");
  HANDLE peer = StartPeer(L"read \"" + out + L"\"");
  ASSERT_TRUE(peer);
  ASSERT_EQ(WaitExit(peer), 0u);
  const std::string bytes = FileBytes(out);
  // The peer writes UTF-16 without a terminator, so the length comes from the file size: 8 bytes
  // make the 4 characters of "4711".
  const std::wstring seen(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  std::u16string expected;
  ASSERT_TRUE(CardClipboardText(Ctx().wallet, card_, &expected));
  EXPECT_EQ(seen, ToW(expected));
  EXPECT_NE(seen.find(L"4711"), std::wstring::npos);
  DestroyWindow(owner);
}

TEST_F(ClipboardProcess, ABlockOfWrongLengthFromAnotherProgramIsRefused) {
  // The process id keeps the event names of parallel runs apart. Both events must exist before the
  // peer starts, because it only opens them and exits with 4 when one is absent.
  const std::wstring ready = L"SbClipPeerReady-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring done = L"SbClipPeerDone-" + std::to_wstring(GetCurrentProcessId());
  HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  HANDLE doneEvent = CreateEventW(nullptr, TRUE, FALSE, done.c_str());
  HANDLE peer = StartPeer(L"put-bad " + ready + L" " + done);
  ASSERT_TRUE(peer);
  ASSERT_EQ(WaitForSingleObject(readyEvent, 30000), WAIT_OBJECT_0);

  EXPECT_EQ(ClipboardHasCard(), 1);
  PastedCard result;
  // The peer's block is 268 bytes long but claims 4096 bytes of card data, so the paste must
  // return no card id and leave the category's count at 1.
  EXPECT_EQ(PasteCard(nullptr, Ctx().wallet, safe_, &result), 0u);
  EXPECT_EQ(result.status, PasteStatus::BadBlock);
  ClearClipboardCard(nullptr);
  EXPECT_EQ(ClipboardHasCard(), 1) << "another program's clipboard is left alone";

  SetEvent(doneEvent);
  EXPECT_EQ(WaitExit(peer), 0u);
  CloseHandle(readyEvent);
  CloseHandle(doneEvent);
  EXPECT_EQ(Ctx().wallet.CountCards(safe_), 1u);
  Ctx().wallet.Close();
  // A fresh document reads the file again, so the count covers what was stored and not just the
  // state in memory.
  WalletDocument reopened;
  ASSERT_EQ(reopened.Open(U(wallet_.c_str()), U(kPassword)), OpenResult::Opened);
  uint32_t categories = 0, cards = 0;
  EXPECT_EQ(reopened.CountRecords(&categories, &cards), 1);
  EXPECT_EQ(cards, 1u);
}

}  // namespace
}  // namespace cmdtest
}  // namespace sb
