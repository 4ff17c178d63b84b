// The beam dialog under Wine, driven as a user would: a sender on the test's
// thread, a receiver on a second user-interface thread of the same process
// (two devices: each listener keeps the device id it was published with),
// each dialog watched by a thread timer that reads its lines and taps Cancel.
#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "beam/events.h"
#include "beam/loopback.h"
#include "beam/protocol.h"
#include "beam_win32/beam_animation.h"
#include "beam_win32/beam_ids.h"
#include "beam_win32/beaming.h"
#include "platform/irda.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/wallet_document.h"
#include "tests/win/beam/beam_watch.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/resources.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using namespace beamtest;

// Runs BeamCard and ReceiveCard through their real dialogs and checks both what the user reads
// there and what ends up in the wallets. The fixture gives each test a fresh folder with a sending
// wallet, from_, a receiving wallet, to_, and the meeting folder for peer files. In a full
// exchange a Receiver is started and published first, a Watcher is set on the test's thread,
// BeamCard blocks until that watcher closes the dialog, and Wait comes before the receiver's
// results are read. Where one side has to break off or fall silent, the test plays it over a plain
// socket, with port and key passed through the peer file.
std::wstring Text(uint32_t id) { return W(ResText(id)); }

// A second device: ReceiveCard on its own user-interface thread.
struct Receiver {
  std::thread thread;
  std::atomic<DWORD> tid{0};
  // Atomic because the sender's watcher polls it while the receiving thread is still running.
  std::atomic<bool> done{false};
  // This field, stored and seen are plain and written by the second thread, so they may be read
  // only after Wait, whose join makes the writes visible.
  uint32_t id = 0;
  CardRecord stored;
  Seen seen;
  // The thread keeps this object and doc by reference, so both must stay in place until Wait;
  // category and until are copied.
  void Start(WalletDocument& doc, uint32_t category, Watcher::Done until) {
    thread = std::thread([this, &doc, category, until] {
      tid = GetCurrentThreadId();
      MSG m;
      PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
      // Made on the new thread, since the watcher works by a timer of the thread that shows the
      // dialog.
      Watcher w(GetCurrentThreadId(), until);
      id = ReceiveCard(doc, category, nullptr, &stored);
      // Copied while the watcher still exists, and before done tells the other thread that the
      // receiver has finished.
      seen = w.seen();
      done = true;
    });
  }
  void Wait() {
    if (thread.joinable()) thread.join();
  }
};

class BeamUiTest : public ::testing::Test {
 protected:
  // Runs once for all the tests. The library has to be set before the first Text call or dialog,
  // as both take their resources from it.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    library_ = LoadLibraryW(L"safebindermaxres");
    ASSERT_NE(library_, nullptr) << "safebindermaxres.dll beside the test";
    SetResourceInstanceForTesting(library_);
  }
  static void TearDownTestSuite() {
    // Taken out of use before it is freed, so that no lookup goes to an unloaded module.
    SetResourceInstanceForTesting(nullptr);
    FreeLibrary(library_);
  }
  void SetUp() override {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // Process id and tick count keep runs apart, which the wallets rely on: Open must answer
    // Created, not find an earlier file.
    dir_ = fs::path(tmp) / (L"sb-beam-ui-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount()));
    fs::create_directories(dir_ / L"meet");
    SetEnvironmentVariableW(L"SAFEBINDER_IRDA_DIR", (dir_ / L"meet").c_str());
    // A null value removes the variable, so a test starts without a pretended amount of free
    // space.
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_FREE", nullptr);
    ASSERT_EQ(from_.Open((dir_ / L"a.wal").u16string(), u"pw"), OpenResult::Created);
    ASSERT_EQ(to_.Open((dir_ / L"b.wal").u16string(), u"pw"), OpenResult::Created);
    // The key of both wallets, as after the password prompt.
    ASSERT_EQ(from_.CheckPassword(u"pw"), 1);
    ASSERT_EQ(to_.CheckPassword(u"pw"), 1);
    fromCategory_ = from_.AddCategory(u"Bank", 500, 1, 12);
    plainCategory_ = to_.AddCategory(u"Inbox", 500, 0, 3);
    lockedCategory_ = to_.AddCategory(u"Vault", 500, 1, 4);
    // So the receiving wallet's next id differs from the card's.
    to_.NextId();
    to_.NextId();
    CardRecord r = NewCardRecord(CardDefaults());
    r.categoryId = fromCategory_;
    r.icon = 42;
    r.cardTypeKey = 500;
    r.cardTextColour = 0x00123456;
    r.cardBackColour = 0x00ABCDEF;
    SetFixedText(r.name, u"Visa card");
    // One item (key, length, value) filling the 3000 bytes, as a card's data is.
    data_.assign(3000, 0);
    // The value bytes vary so that a lost or shifted piece would show in the comparison. Each is i
    // * 13 cut to eight bits: i = 8 gives 104, and i = 20 gives 260, stored as 4.
    for (size_t i = 8; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 13);
    PutU32(data_.data(), 9001);
    PutU32(data_.data() + 4, 3000 - 8);
    r.dataLength = static_cast<uint32_t>(data_.size());
    card_ = from_.SaveCard(r, data_.data());
    ASSERT_NE(card_, 0u);
    SendOptions fast;
    fast.discoveryIntervalMs = 50;
    SetBeamSendOptionsForTesting(&fast);
  }
  void TearDown() override {
    SetBeamSendOptionsForTesting(nullptr);
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_FREE", nullptr);
    // The wallets are closed before their folder is removed, as Windows may refuse to delete a
    // file that is still open. With an error code passed, remove_all reports a failure there
    // instead of throwing.
    from_.Close();
    to_.Close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Starts the receiver as device 0x22 and waits until it is published.
  void StartReceiver(Receiver& r, uint32_t category, Watcher::Done until) {
    SetIrdaDeviceId(0x22);
    r.Start(to_, category, until);
    // Switching to 0x11 before the file exists could publish the receiver under the sender's id.
    // The name is the id as eight hex digits, so 0x22 gives 00000022.
    ASSERT_TRUE(uitest::PumpUntil([&] { return fs::exists(dir_ / L"meet" / L"00000022-HalForIRServ1.peer"); }, 10000));
    SetIrdaDeviceId(0x11);
  }
  bool MeetingFolderEmpty() { return fs::is_empty(dir_ / L"meet"); }

  static HMODULE library_;
  fs::path dir_;
  WalletDocument from_, to_;
  uint32_t fromCategory_ = 0, plainCategory_ = 0, lockedCategory_ = 0, card_ = 0;
  std::vector<uint8_t> data_;
};
HMODULE BeamUiTest::library_ = nullptr;

bool Ends(const Seen& s, uint32_t line2) { return s.line2 == Text(line2); }

TEST_F(BeamUiTest, ACardArrivesInAProtectedCategoryEncryptedWithANewId) {
  Receiver r;
  StartReceiver(r, lockedCategory_, [](HWND, const Seen& s) { return s.line2 == Text(IDS_BEAM_RECEIVE_FAILED); });
  // The sender's dialog stays up until the receiver has finished too, so the texts checked below
  // are those of a completed exchange.
  Watcher w(GetCurrentThreadId(), [&](HWND, const Seen& s) { return s.line1 == Text(IDS_BEAM_SENT) && r.done; });
  EXPECT_EQ(BeamCard(from_, card_, nullptr), 1);
  r.Wait();
  EXPECT_EQ(w.seen().line1, Text(IDS_BEAM_SENT));
  EXPECT_EQ(w.seen().line2, L"");
  EXPECT_EQ(w.seen().button, Text(IDS_BEAM_CLOSE)) << "once sent, the button closes";
  EXPECT_TRUE(w.seen().progressShown);
  // The bar ends at the size of the card file: 260 bytes besides the card's 3000 bytes of data,
  // 3260 in all.
  EXPECT_EQ(w.seen().progressPos, 260 + 3000);
  ASSERT_NE(r.id, 0u) << "the receiver's dialog closes by itself with the card";
  EXPECT_NE(r.id, card_);
  CardRecord back;
  SecureBytes data;
  uint32_t length = 0;
  // ReadCard gives the data back in the clear, so it can equal data_ although the record is marked
  // as encrypted.
  ASSERT_EQ(to_.ReadCard(r.id, &back, &data, &length), 1);
  EXPECT_EQ(FixedText(back.name), u"Visa card");
  EXPECT_EQ(back.icon, 42u);
  EXPECT_EQ(back.cardTextColour, 0x00123456u);
  EXPECT_EQ(back.cardBackColour, 0x00ABCDEFu);
  EXPECT_EQ(back.categoryId, lockedCategory_);
  EXPECT_EQ(back.dataEncrypted, 1u);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), data_);
  EXPECT_TRUE(MeetingFolderEmpty());
  EXPECT_EQ(IrdaOpenSockets(), 0);
}

TEST_F(BeamUiTest, CancelDuringDiscoveryIsQuiet) {
  Watcher w(GetCurrentThreadId(), [](HWND, const Seen& s) { return s.line1 == Text(IDS_BEAM_SEARCHING); });
  // The result is 1 for a cancelled search just as for a card sent or refused, so the outcome has
  // to be read from the dialog.
  EXPECT_EQ(BeamCard(from_, card_, nullptr), 1);
  EXPECT_TRUE(w.Cancelled());
  // Goes through each text the watcher noted for the first line, so a message that was soon
  // replaced is caught as well.
  for (const std::wstring& l : w.seen().lines1) EXPECT_NE(l, Text(IDS_BEAM_NO_DEVICE));
  EXPECT_EQ(IrdaOpenSockets(), 0) << "the socket is closed";
}

TEST_F(BeamUiTest, NoDeviceAfterTheDiscovery) {
  SendOptions fast;
  // Four queries 50 ms apart end the search after roughly 200 ms.
  fast.discoveryQueries = 4;
  fast.discoveryIntervalMs = 50;
  SetBeamSendOptionsForTesting(&fast);
  Watcher w(GetCurrentThreadId(), [](HWND, const Seen& s) { return Ends(s, IDS_BEAM_FAILED); });
  EXPECT_EQ(BeamCard(from_, card_, nullptr), 1);
  EXPECT_EQ(w.seen().line1, Text(IDS_BEAM_NO_DEVICE));
  EXPECT_EQ(w.seen().line2, Text(IDS_BEAM_FAILED));
  EXPECT_EQ(w.seen().button, Text(IDS_BEAM_CLOSE));
  // The watcher looks at intervals, so this is a sample of the frames shown. The test asks that
  // frame 0 turned up in it, not for a full sequence.
  const std::vector<int>& frames = w.seen().frames;
  EXPECT_NE(std::find(frames.begin(), frames.end(), 0), frames.end()) << "the search is animated";
  EXPECT_EQ(std::find(frames.begin(), frames.end(), -2), frames.end()) << "one frame at a time";
  EXPECT_EQ(w.seen().frame, 4) << "the rest frame alone at the end";
}

TEST_F(BeamUiTest, AReceiverWithoutSpaceRefuses) {
  // 5000 bytes would hold the card file of 3260, yet the receiver refuses: it wants room beyond
  // the file itself.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_FREE", L"5000");
  Receiver r;
  StartReceiver(r, plainCategory_, [](HWND, const Seen& s) { return s.line2 == Text(IDS_BEAM_RECEIVE_FAILED); });
  // The receiver's message box comes first; its OK lets the refusal go out.
  std::atomic<bool> boxSeen{false};
  std::wstring boxText;
  UINT_PTR t = SetTimer(nullptr, 0, 50, nullptr);
  Watcher w(GetCurrentThreadId(), [&](HWND, const Seen& s) {
    // The box belongs to the receiver's thread, so it is looked for in the whole process from the
    // sender's watcher. Its OK is posted, which works across threads and does not wait for the
    // box.
    if (HWND box = ProcessBoxWithCaption(Text(IDS_CAPTION_NO_SPACE))) {
      boxText = uitest::DialogStaticTexts(box);
      boxSeen = true;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return Ends(s, IDS_BEAM_FAILED);
  });
  EXPECT_EQ(BeamCard(from_, card_, nullptr), 1);
  KillTimer(nullptr, t);
  r.Wait();
  EXPECT_TRUE(boxSeen);
  EXPECT_NE(boxText.find(L"3260"), std::wstring::npos) << boxText;
  EXPECT_EQ(w.seen().line1, Text(IDS_BEAM_REFUSED_SPACE));
  EXPECT_EQ(r.seen.line1, Text(IDS_BEAM_REFUSED_SPACE_SENT));
  EXPECT_EQ(r.id, 0u);
  EXPECT_EQ(to_.CountCards(plainCategory_), 0u);
}

// A receiver from the contract alone that takes the header and the first
// piece and then never answers: Cancel must end the sender at once (its
// worker waits for the answer inside one receive) and close the connection.
TEST_F(BeamUiTest, CancelWhileAPieceAwaitsItsAnswerEndsAtOnce) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(ls, 8), 0);
  // Port 0 was bound, so Windows chose a free port; it is read back here for the peer file.
  ASSERT_EQ(getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const fs::path peer = dir_ / L"meet" / L"00000022-HalForIRServ1.peer";
  LoopbackKey handKey;
  RandomLoopbackBytes(handKey.bytes, sizeof handKey.bytes);
  {
    // The socket is listening before the file is written, so a sender that finds the file can
    // connect at once.
    std::string line = PeerFileLine(ntohs(a.sin_port), handKey, "hand");
    HANDLE h = CreateFileW(peer.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    CloseHandle(h);
  }
  std::atomic<bool> pieceTaken{false}, closedSeen{false};
  SOCKET held = INVALID_SOCKET;
  // recv may hand over less than was asked for, so it is repeated until n bytes are in; a closed
  // or failed connection gives false.
  auto readExact = [](SOCKET c, char* p, int n) {
    while (n > 0) {
      int r = recv(c, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= r;
    }
    return true;
  };
  std::thread hand([&] {
    for (;;) {  // the discovery's probe closes after our step of the proof
      SOCKET c = accept(ls, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      char h[kBeamHeaderSize], piece[2048];
      if (!IrdaProveToConnector(c, handKey, 5000) || !readExact(c, h, sizeof h)) {
        closesocket(c);
        continue;
      }
      uint8_t ok[4];
      PutU32(ok, BEAM_ACCEPTED);
      send(c, reinterpret_cast<char*>(ok), 4, 0);
      // The card file of 3260 bytes goes out as 2048 and then 1212. With the first piece taken and
      // no answer sent, the sender is held waiting between the two.
      pieceTaken = readExact(c, piece, sizeof piece);
      char b;
      // Blocks until the sender goes: 0 is an orderly close and a negative result a broken
      // connection, and either counts.
      closedSeen = recv(c, &b, 1, 0) <= 0;
      // Kept open until the sender has ended: only its own stop may end it.
      held = c;
      return;
    }
  });
  DWORD cancelledAt = 0;
  // Holds off the cancel until the piece has been taken, so the sender is past discovery and the
  // header. The time is noted just before the watcher cancels.
  Watcher w(GetCurrentThreadId(), [&](HWND, const Seen&) {
    if (!pieceTaken) return false;
    cancelledAt = GetTickCount();
    return true;
  });
  EXPECT_EQ(BeamCard(from_, card_, nullptr), 1);
  const DWORD ended = GetTickCount();
  // The thread writes held, so it is joined before held is read and closed.
  hand.join();
  if (held != INVALID_SOCKET) closesocket(held);
  closesocket(ls);
  DeleteFileW(peer.c_str());
  WSACleanup();
  ASSERT_TRUE(w.Cancelled());
  // The unsigned difference stays right even if the tick count wraps to zero between the two
  // readings.
  EXPECT_LT(ended - cancelledAt, 800u) << "the worker's receive was not woken";
  EXPECT_TRUE(closedSeen.load());
  EXPECT_EQ(IrdaOpenSockets(), 0) << "the socket is closed";
}

// A meeting folder others may write (under Wine: mode 0777) is refused by
// both roles, in the dialog, before any socket is opened.
TEST_F(BeamUiTest, AMeetingFolderOpenToOthersIsRefusedInTheDialog) {
  const fs::path open = dir_ / L"open";
  fs::create_directories(open);
  EXPLICIT_ACCESSW all{};
  all.grfAccessPermissions = GENERIC_ALL;
  // With no earlier list passed in, the new one holds this single entry, full access for Everyone,
  // and replaces the folder's own list.
  all.grfAccessMode = SET_ACCESS;
  all.grfInheritance = NO_INHERITANCE;
  all.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  all.Trustee.ptstrName = const_cast<wchar_t*>(L"Everyone");
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &all, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(open.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(acl);
  SetEnvironmentVariableW(L"SAFEBINDER_IRDA_DIR", open.c_str());
  for (bool sending : {true, false}) {
    Watcher w(GetCurrentThreadId(), [&](HWND, const Seen& s) {
      return s.line2 == Text(sending ? IDS_BEAM_FAILED : IDS_BEAM_RECEIVE_FAILED);
    });
    if (sending)
      EXPECT_EQ(BeamCard(from_, card_, nullptr), 1);
    else
      EXPECT_EQ(ReceiveCard(to_, plainCategory_, nullptr, nullptr), 0u);
    EXPECT_EQ(w.seen().line1, Text(IDS_BEAM_FOLDER_REFUSED)) << sending;
    EXPECT_EQ(w.seen().button, Text(IDS_BEAM_CLOSE)) << sending;
    EXPECT_TRUE(fs::is_empty(open)) << "nothing published";
  }
  EXPECT_EQ(IrdaOpenSockets(), 0);
  EXPECT_EQ(to_.CountCards(plainCategory_), 0u);
}

// Discovery on an IrDA socket of this process: the number of devices listed.
uint32_t DevicesFound() {
  SOCKET s = IrdaSocket(kIrdaAddressFamily, SOCK_STREAM, 0);
  // The answer is a 4-byte count followed by the device records, with room for four. The buffer
  // starts as zeros, so a query that fills in nothing reads as no devices.
  char buf[4 + kIrdaDeviceRecordSize * 4] = {};
  int len = sizeof buf;
  IrdaGetSockOpt(s, kIrdaSocketLevel, kIrdaEnumDevices, buf, &len);
  IrdaCloseSocket(s);
  return GetU32(reinterpret_cast<uint8_t*>(buf));
}

// 1: the lock on byte 1048576 of the file is held elsewhere, 0: free, -1: no file.
int PeerFileLocked(const fs::path& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED at{};
  // 1 << 20 is byte 1048576, far beyond the short line in the file. Windows allows locks past the
  // end, so the lock does not get in the way of reading the text.
  at.Offset = 1 << 20;
  // Without the exclusive flag this asks for a shared lock, which fails at once while another
  // handle holds an exclusive one. A lock that is granted is given back straight away.
  int held = LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ? 0 : 1;
  if (!held) UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
  return held;
}

TEST_F(BeamUiTest, APeerFileIsLiveWithoutAProbeWhileItsListenerHoldsItsLock) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  // A listener of ours holds the lock on its file while it listens.
  {
    SetIrdaDeviceId(0x44);
    SOCKET l = IrdaSocket(kIrdaAddressFamily, SOCK_STREAM, 0);
    IrdaAddress a{};
    a.family = kIrdaAddressFamily;
    std::strcpy(a.serviceName, "HalForIRServ1");
    ASSERT_EQ(IrdaBind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(IrdaListen(l, 1), 0);
    SetIrdaDeviceId(0x11);
    const fs::path file = dir_ / L"meet" / L"00000044-HalForIRServ1.peer";
    EXPECT_EQ(PeerFileLocked(file), 1);
    EXPECT_EQ(DevicesFound(), 1u);
    IrdaCloseSocket(l);
    EXPECT_EQ(PeerFileLocked(file), -1) << "removed with the socket";
  }
  // A file whose port refuses is a device only while its lock is held.
  SOCKET d = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof in;
  ASSERT_EQ(bind(d, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
  ASSERT_EQ(getsockname(d, reinterpret_cast<sockaddr*>(&in), &len), 0);
  // Closing the socket leaves a port number that was just free and has no listener, so a
  // connection to it is refused.
  closesocket(d);
  const fs::path dead = dir_ / L"meet" / L"00000033-HalForIRServ1.peer";
  std::string line = PeerFileLine(ntohs(in.sin_port), LoopbackKey{}, "gone");
  HANDLE w = CreateFileW(dead.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(w, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
  CloseHandle(w);
  HANDLE lock = CreateFileW(dead.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  OVERLAPPED at{};
  at.Offset = 1 << 20;
  // The lock is held through this handle alone, and closing the handle below releases it.
  ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  // Counted although its port refuses: the lock is enough for the file to be taken as live.
  EXPECT_EQ(DevicesFound(), 1u);
  CloseHandle(lock);
  // The same file with the lock gone is no longer counted, so a peer file left behind by an ended
  // process does not show up as a device.
  EXPECT_EQ(DevicesFound(), 0u);
  DeleteFileW(dead.c_str());
  WSACleanup();
}

// A sender from the contract alone that announces 5000 bytes, sends 100
// and closes.
TEST_F(BeamUiTest, ALostConnectionStoresNothing) {
  Receiver r;
  StartReceiver(r, plainCategory_, [](HWND, const Seen& s) { return s.line2 == Text(IDS_BEAM_RECEIVE_FAILED); });
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  std::string line;
  {
    HANDLE h = CreateFileW((dir_ / L"meet" / L"00000022-HalForIRServ1.peer").c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[128];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    line.assign(buf, n);
  }
  int port = 0;
  std::string name;
  LoopbackKey key;
  ASSERT_TRUE(ParsePeerFileLine(line, &port, &key, &name)) << line;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The listener wants the key from its peer file proved before it takes a header.
  ASSERT_TRUE(IrdaProveToListener(s, key, 2000, true));
  BeamHeader h;
  h.fileSize = 5000;
  uint8_t bytes[kBeamHeaderSize];
  EncodeBeamHeader(h, bytes);
  send(s, reinterpret_cast<char*>(bytes), sizeof bytes, 0);
  char reply[4];
  // Waiting for the acceptance puts the break inside the data: 100 of the 5000 announced bytes
  // arrive and then the connection closes.
  ASSERT_EQ(recv(s, reply, 4, 0), 4);
  EXPECT_EQ(GetU32(reinterpret_cast<uint8_t*>(reply)), BEAM_ACCEPTED);
  std::vector<char> some(100, 'x');
  send(s, some.data(), 100, 0);
  closesocket(s);
  r.Wait();
  WSACleanup();
  EXPECT_EQ(r.seen.lines1.back(), Text(IDS_BEAM_RESET)) << "the sender's going said in words";
  EXPECT_EQ(r.id, 0u);
  EXPECT_EQ(to_.CountCards(plainCategory_), 0u);
  EXPECT_TRUE(MeetingFolderEmpty());
}

// With SB_BEAM_SCREENSHOTS set to a folder, saves the sending dialog while
// it waits for the other device (animation and progress) and after a
// refusal (run under Xvfb for real pixels).
TEST_F(BeamUiTest, Screenshots) {
  wchar_t dir[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"SB_BEAM_SCREENSHOTS", dir, MAX_PATH)) GTEST_SKIP() << "no folder given";
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_FREE", L"5000");
  Receiver r;
  StartReceiver(r, plainCategory_, [](HWND, const Seen& s) { return s.line2 == Text(IDS_BEAM_RECEIVE_FAILED); });
  bool sendingShot = false, refusedShot = false;
  Watcher w(GetCurrentThreadId(), [&](HWND d, const Seen& s) {
    HWND box = ProcessBoxWithCaption(Text(IDS_CAPTION_NO_SPACE));
    // While the box is up the receiver has not answered, so the sender's dialog stands still long
    // enough for the picture.
    if (box && !sendingShot && s.progressShown) {
      // The receiver's box is up: the sender waits with its bar shown.
      SendMessageW(GetDlgItem(d, IDC_BEAM_PROGRESS), PBM_SETPOS, 1200, 0);
      // The frame ids run in reverse, from IDC_BEAM_FRAME_4 as the lowest to IDC_BEAM_FRAME_0.
      // Showing frame 2 alone, with the bar at 1200, gives the same picture in each run.
      for (int id = IDC_BEAM_FRAME_4; id <= IDC_BEAM_FRAME_0; ++id)
        ShowWindow(GetDlgItem(d, id), id == IDC_BEAM_FRAME_2 ? SW_SHOW : SW_HIDE);
      RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      uitest::PumpFor(300);
      sendingShot = uitest::SaveDeviceScreenPng(std::wstring(dir) + L"\\beam_sending.png");
      // Posted only after the picture is saved, because the OK lets the refusal go out and changes
      // the sender's dialog.
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return false;
    }
    if (Ends(s, IDS_BEAM_FAILED) && !refusedShot) {
      RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      uitest::PumpFor(300);
      refusedShot = uitest::SaveDeviceScreenPng(std::wstring(dir) + L"\\beam_refused.png");
      return true;
    }
    return false;
  });
  BeamCard(from_, card_, nullptr);
  r.Wait();
  EXPECT_TRUE(sendingShot);
  EXPECT_TRUE(refusedShot);
}

}  // namespace
}  // namespace sb
