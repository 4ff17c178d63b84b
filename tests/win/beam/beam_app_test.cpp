// Beaming from the program's main window: the beam-card command sends the
// current card to a receiver on a second thread, and the receive-card
// command takes a card from a sender on a second thread into the current
// category, where it shows selected.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/beam_commands.h"
#include "app/card_handoff.h"
#include "app/category_tree.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/open_wallet.h"
#include "app/selection.h"
#include "app/shell_extensions.h"
#include "beam_win32/beaming.h"
#include "cards/card_commands.h"
#include "cards/card_window.h"
#include "cards/fields_page.h"
#include "platform/irda.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "store_win32/password_ids.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/beam/beam_watch.h"

namespace sb {
namespace {

using beamtest::Seen;
using beamtest::Watcher;

// Beams cards between two devices that live in one process: the program's main window on the
// test's thread, with the wallet main.wal, and a second thread working on other_. The two sides
// find each other through peer files in a shared folder, so the sending side starts only after the
// listening side's file has appeared. Beaming blocks its thread inside a dialog, and a Watcher
// made on that same thread reads the dialog's lines and closes it when its condition holds.
// Results are then read from the receiving wallet, after the second thread has been joined.
std::wstring Text(uint32_t id) { return W(ResText(id)); }

class BeamAppTest : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    NotFirstRun();
    meet_ = Path(L"meet");
    CreateDirectoryW(meet_.c_str(), nullptr);
    // The environment belongs to the whole process, so the main window and the second thread meet
    // in this one folder.
    SetEnvironmentVariableW(L"SAFEBINDER_IRDA_DIR", meet_.c_str());
    ShellExtensions parts;
    AddBeaming(&parts);
    Ctx().extensions = parts;
    SendOptions fast;
    fast.discoveryIntervalMs = 50;
    SetBeamSendOptionsForTesting(&fast);

    path_ = Path(L"main.wal");
    {
      // The block destroys this document before OpenWallet opens the same file below.
      WalletDocument doc;
      ASSERT_EQ(doc.Open(U(path_.c_str()), u"pw"), OpenResult::Created);
      plain_ = doc.AddCategory(u"Plain", 500, 0, 1);
      safe_ = doc.AddCategory(u"Safe", 500, 1, 2);
      // The password is checked before the card is saved, because a card in safe_ is stored
      // encrypted and needs the key.
      ASSERT_EQ(doc.CheckPassword(u"pw"), 1);
      card_ = AddCard(doc, safe_, u"Secret", 9);
    }
    ASSERT_EQ(other_.Open(U(Path(L"other.wal").c_str()), u"pw"), OpenResult::Created);
    ASSERT_EQ(other_.CheckPassword(u"pw"), 1);
    otherCategory_ = other_.AddCategory(u"Inbox", 500, 0, 5);
    otherCard_ = AddCard(other_, otherCategory_, u"Beamed in", 33);
    ASSERT_TRUE(MakeMainWindow());
    ASSERT_EQ(OpenWallet(main_, path_.c_str(), L""), 1);
    uitest::PumpPending();
    // Unlocks the wallet the window just opened, so a test meets no password prompt unless it
    // locks the wallet again.
    ASSERT_EQ(Ctx().wallet.CheckPassword(u"pw"), 1);
    uitest::PumpPending();
  }
  void TearDown() override {
    DestroyCardWindow(Ctx().cards);
    SetBeamSendOptionsForTesting(nullptr);
    Ctx().extensions = ShellExtensions{};
    other_.Close();
    ShellTest::TearDown();
  }
  // Saves a card holding one item and returns its id. The category decides how it is stored: safe_
  // encrypts the data, plain_ and otherCategory_ do not.
  static uint32_t AddCard(WalletDocument& doc, uint32_t category, const char16_t* name, uint32_t icon) {
    CardRecord r = NewCardRecord(CardDefaults());
    r.categoryId = category;
    r.cardTypeKey = 500;
    r.icon = icon;
    SetFixedText(r.name, name);
    std::vector<uint8_t> data(100, 7);  // one item filling the 100 bytes
    PutU32(data.data(), 9001);
    // The length counts the value alone: 4 bytes of key, 4 of length and 92 of value make up the
    // 100.
    PutU32(data.data() + 4, 100 - 8);
    r.dataLength = static_cast<uint32_t>(data.size());
    return doc.SaveCard(r, data.data());
  }
  HWND Tree() { return CategoryTreeOf(main_); }

  std::wstring path_, meet_;
  // While a second thread runs, it alone uses this wallet; the tests read it again after the join.
  WalletDocument other_;
  uint32_t plain_ = 0, safe_ = 0, card_ = 0, otherCategory_ = 0, otherCard_ = 0;
};

TEST_F(BeamAppTest, TheBeamCommandSendsTheCurrentCard) {
  // The receiver: another device on its own thread.
  std::atomic<uint32_t> got{0};
  // The listener keeps the id it is published with. So 0x22 is set before the thread starts, and
  // 0x11 replaces it only once the peer file exists.
  SetIrdaDeviceId(0x22);
  std::thread receiver([&] {
    MSG m;
    // Peeking makes Windows give the new thread a message queue, and PM_NOREMOVE takes nothing out
    // of it.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    // Closes the dialog on a failure only; a card that arrives ends the receiving dialog by
    // itself.
    Watcher w(GetCurrentThreadId(), [](HWND, const Seen& s) { return s.line2 == Text(IDS_BEAM_RECEIVE_FAILED); });
    CardRecord stored;
    got = ReceiveCard(other_, otherCategory_, nullptr, &stored);
  });
  ASSERT_TRUE(uitest::PumpUntil([&] { return GetFileAttributesW((meet_ + L"\\00000022-HalForIRServ1.peer").c_str()) !=
                                             INVALID_FILE_ATTRIBUTES; }, 10000));
  SetIrdaDeviceId(0x11);
  HTREEITEM item = FindCardItem(Tree(), card_);
  ASSERT_TRUE(item);
  Selection& s = CurrentSelection(main_);
  s.cardId = card_;
  s.cardItem = item;
  s.categoryId = safe_;
  s.categoryItem = FindCategoryItem(Tree(), safe_);
  {
    // Waiting for got as well keeps the sender's dialog open until the receiver has stored the
    // card and returned its id.
    Watcher w(GetCurrentThreadId(), [&](HWND, const Seen& seen) { return seen.line1 == Text(IDS_BEAM_SENT) && got; });
    HandleCommand(main_, CMD_BEAM_CARD);
    EXPECT_EQ(w.seen().line1, Text(IDS_BEAM_SENT));
  }
  // Joined before the asserts below: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the process.
  receiver.join();
  ASSERT_NE(got.load(), 0u);
  CardRecord r;
  ASSERT_EQ(other_.GetCardRecord(got, &r), 1);
  EXPECT_EQ(FixedText(r.name), u"Secret");
  EXPECT_EQ(r.categoryId, otherCategory_);
  EXPECT_EQ(r.dataEncrypted, 0u) << "the receiving category is plain";
}

// What the timer below saw while Beam Card ran on a locked wallet.
bool g_prompted = false, g_beamShown = false;
// Runs from whichever message loop is dispatching on this thread, a modal dialog's included. The
// prompt is recognised as a visible window with an IDC_PASSWORD child. The cancels are posted, so
// the callback returns before the dialog begins to close.
void CALLBACK CancelPromptOrBeam(HWND, UINT, UINT_PTR, DWORD) {
  HWND prompt = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        if (!IsWindowVisible(w) || !GetDlgItem(w, IDC_PASSWORD)) return TRUE;
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&prompt));
  if (prompt) {
    g_prompted = true;
    PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
  }
  // A beam dialog that should not be there is cancelled as well as noted, so the test fails on its
  // flag instead of waiting in that dialog.
  if (HWND d = beamtest::BeamDialogOf(GetCurrentThreadId())) {
    g_beamShown = true;
    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
  }
}

// A protected card held in the tree while the wallet is locked: Beam Card
// asks for the password first, and a cancelled prompt beams nothing.
TEST_F(BeamAppTest, BeamingAProtectedCardWhileLockedAsksForThePassword) {
  Selection& s = CurrentSelection(main_);
  s.cardId = card_;
  s.cardItem = FindCardItem(Tree(), card_);
  s.categoryId = safe_;
  s.categoryItem = FindCategoryItem(Tree(), safe_);
  Ctx().wallet.Lock();
  uitest::PumpPending();
  ASSERT_TRUE(Ctx().wallet.IsLocked());
  // A timer procedure gets no pointer of the caller's, hence the globals, which are cleared before
  // the timer starts.
  g_prompted = g_beamShown = false;
  UINT_PTR t = SetTimer(nullptr, 0, 40, &CancelPromptOrBeam);
  HandleCommand(main_, CMD_BEAM_CARD);
  // Five more ticks of the 40 ms timer, to catch a beam dialog that opens after the command has
  // returned.
  uitest::PumpFor(200);
  KillTimer(nullptr, t);
  EXPECT_TRUE(g_prompted) << "no password asked for";
  EXPECT_FALSE(g_beamShown) << "the card's data went to the beam";
  EXPECT_TRUE(Ctx().wallet.IsLocked());
  EXPECT_EQ(IrdaOpenSockets(), 0);
}

TEST_F(BeamAppTest, TheReceiveCommandShowsTheCardSelectedInItsCategory) {
  SetIrdaDeviceId(0x22);
  std::atomic<bool> sent{false};
  std::thread sender;
  // The sender starts once the receiver listens.
  UINT_PTR t = SetTimer(nullptr, 0, 50, nullptr);
  std::thread starter([&] {
    // The file appears while HandleCommand below is running, and that call blocks the test's
    // thread, so the wait has to happen here.
    while (GetFileAttributesW((meet_ + L"\\00000022-HalForIRServ1.peer").c_str()) == INVALID_FILE_ATTRIBUTES)
      Sleep(20);
    SetIrdaDeviceId(0x11);
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    Watcher w(GetCurrentThreadId(), [](HWND, const Seen& s) { return s.line2 == L"" && s.line1 == Text(IDS_BEAM_SENT); });
    BeamCard(other_, otherCard_, nullptr);
    // Says that BeamCard returned, whatever its outcome; the card found in the wallet is the proof
    // of the transfer.
    sent = true;
  });
  CurrentSelection(main_) = Selection();
  CurrentSelection(main_).categoryId = safe_;
  CurrentSelection(main_).categoryItem = FindCategoryItem(Tree(), safe_);
  HandleCommand(main_, CMD_RECEIVE_CARD);
  starter.join();
  KillTimer(nullptr, t);
  EXPECT_TRUE(sent);
  std::vector<CardRecord> cards;
  Ctx().wallet.ListCards(safe_, &cards);
  ASSERT_EQ(cards.size(), 2u);
  // The category now holds the card from SetUp and the beamed one. Their order is not assumed: the
  // new card is the one that is not card_.
  uint32_t newId = cards[0].id == card_ ? cards[1].id : cards[0].id;
  EXPECT_NE(newId, otherCard_);
  CardRecord r;
  ASSERT_EQ(Ctx().wallet.GetCardRecord(newId, &r), 1);
  EXPECT_EQ(FixedText(r.name), u"Beamed in");
  EXPECT_EQ(r.icon, 33u);
  EXPECT_EQ(r.dataEncrypted, 1u) << "stored encrypted in the protected category";
  HTREEITEM item = FindCardItem(Tree(), newId);
  ASSERT_TRUE(item);
  EXPECT_EQ(TreeView_GetSelection(Tree()), item);
  EXPECT_EQ(TreeItemText(Tree(), item), L"Beamed in");
}

TEST_F(BeamAppTest, BeamCardInTheCardWindowStoresTheNewCardAndBeamsIt) {
  // Replaces the extensions from SetUp, so beaming has to be added again beside the card window's
  // own.
  ShellExtensions parts;
  AddCardWindowExtensions(&parts);
  AddBeaming(&parts);
  Ctx().extensions = parts;
  InstallCardWindowHost(Ctx());
  std::atomic<uint32_t> got{0};
  CardRecord stored;
  SetIrdaDeviceId(0x22);
  std::thread receiver([&] {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    Watcher w(GetCurrentThreadId(), [](HWND, const Seen& s) { return s.line2 == Text(IDS_BEAM_RECEIVE_FAILED); });
    got = ReceiveCard(other_, otherCategory_, nullptr, &stored);
  });
  ASSERT_TRUE(uitest::PumpUntil([&] { return GetFileAttributesW((meet_ + L"\\00000022-HalForIRServ1.peer").c_str()) !=
                                             INVALID_FILE_ATTRIBUTES; }, 10000));
  SetIrdaDeviceId(0x11);
  NewCardInCardWindow(main_, plain_, 509);
  ASSERT_TRUE(
      uitest::PumpUntil([this] { return CardWindowShown(Ctx().cards) && FieldsPageHandle(Ctx().cards) != nullptr; }));
  HWND editor = GetDlgItem(FieldsPageHandle(Ctx().cards), IDC_CARD_TEXT_EDITOR);
  ASSERT_TRUE(uitest::PumpUntil([&] { return IsWindowVisible(editor) != FALSE; }));
  SetWindowTextW(editor, L"Ferry");
  const uint32_t before = Ctx().wallet.CountCards(plain_);
  {
    Watcher w(GetCurrentThreadId(), [&](HWND, const Seen& seen) { return seen.line1 == Text(IDS_BEAM_SENT) && got; });
    SendMessageW(FieldsPageHandle(Ctx().cards), WM_COMMAND, MAKEWPARAM(CMD_CARD_BEAM, 0), 0);
    // The watcher must outlive the dialog, so the block stays open until the receiver has its card
    // and the sender's dialog has been cancelled.
    ASSERT_TRUE(uitest::PumpUntil([&] { return got != 0 && w.Cancelled(); }, 30000));
    uitest::PumpFor(200);
  }
  receiver.join();
  EXPECT_EQ(Ctx().wallet.CountCards(plain_), before + 1) << "the new card was stored first";
  EXPECT_TRUE(CardWindowShown(Ctx().cards)) << "and the card window shows again";
  CardRecord r;
  ASSERT_EQ(other_.GetCardRecord(got, &r), 1);
  EXPECT_EQ(r.cardTypeKey, 509u);
  EXPECT_EQ(r.categoryId, otherCategory_);
}

}  // namespace
}  // namespace sb
