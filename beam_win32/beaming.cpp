/*
 * Runs a card or file transfer from start to end around the modal dialog. The card functions turn
 * a record into an in-memory file or back, and hand it to the file functions, which start the
 * socket library, check the meeting folder, and join a transfer, a role and a host for the
 * dialog's lifetime. The role classes only adapt a transfer to what the dialog calls. Once the
 * dialog returns, the transfer is stopped and joined before anything it refers to goes away.
 */
#include "beam_win32/beaming.h"

#include <winsock2.h>
#include <commctrl.h>

#include <atomic>
#include <memory>

#include "beam/card_file.h"
#include "beam/events.h"
#include "beam/receive.h"
#include "beam_win32/beam_dialog.h"
#include "beam_win32/winsock_transport.h"
#include "platform/irda.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "ui/resources.h"

namespace sb {
namespace {

SendOptions g_testOptions;
bool g_useTestOptions = false;

// The socket library for one dialog's time.
class SocketLibrary {
 public:
  SocketLibrary() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  }
  ~SocketLibrary() {
    // WSACleanup must balance a successful WSAStartup, so a failed start is not cleaned up.
    if (started_) WSACleanup();
  }
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

void InitBarControls() {
  // The progress bar's window class has to be registered before a dialog containing that control
  // is created.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
}

bool FreeStorage(uint64_t* bytes) { return DeviceFreeStorage(bytes); }

// Forwards to the transfer by reference, so the transfer must outlive the role. Cancel maps to
// Stop, while the receiver's role calls its transfer's own Cancel.
class SendRole : public BeamRole {
 public:
  explicit SendRole(SendTransfer& t) : t_(t) {}
  int TitleId() const override { return IDS_BEAM_SEND_TITLE; }
  int StartEvent() const override { return send_event::kStart; }
  const wchar_t* BlankLine() const override { return L""; }
  bool HandleEvent(int code, uint32_t value) override { return t_.HandleEvent(code, value); }
  void Finish() override { t_.Finish(); }
  void Cancel() override { t_.Stop(); }
  bool Over() const override { return t_.Over(); }

 private:
  SendTransfer& t_;
};

class ReceiveRole : public BeamRole {
 public:
  explicit ReceiveRole(ReceiveTransfer& t) : t_(t) {}
  int TitleId() const override { return IDS_BEAM_RECEIVE_TITLE; }
  int StartEvent() const override { return receive_event::kStart; }
  const wchar_t* BlankLine() const override { return L" "; }
  bool HandleEvent(int code, uint32_t value) override { return t_.HandleEvent(code, value); }
  void Finish() override { t_.Finish(); }
  void Cancel() override { t_.Cancel(); }
  bool Over() const override { return t_.Over(); }

 private:
  ReceiveTransfer& t_;
};

// A beam that cannot start: the meeting folder fails the same-user rule.
// The dialog shows why and is over from its first event.
class RefusedRole : public BeamRole {
 public:
  RefusedRole(BeamHost& host, bool sending) : host_(host), sending_(sending) {}
  int TitleId() const override { return sending_ ? IDS_BEAM_SEND_TITLE : IDS_BEAM_RECEIVE_TITLE; }
  int StartEvent() const override { return sending_ ? send_event::kStart : receive_event::kStart; }
  const wchar_t* BlankLine() const override { return sending_ ? L"" : L" "; }
  bool HandleEvent(int, uint32_t) override {
    // Set before the dialog calls Finish: from here it ignores further events, stops its frame
    // timer and lets OK close it.
    over_ = true;
    return false;
  }
  void Finish() override {
    host_.SetLine(1, IDS_BEAM_FOLDER_REFUSED);
    host_.SetLine(2, sending_ ? IDS_BEAM_FAILED : IDS_BEAM_RECEIVE_FAILED);
    host_.ShowLines();
    host_.Beep(false);
  }
  void Cancel() override {}
  bool Over() const override { return over_; }

 private:
  BeamHost& host_;
  bool sending_;
  bool over_ = false;
};

// True when the meeting folder may be used; else the dialog says why.
bool MeetingFolderUsable(HWND owner, bool sending) {
  if (!IrdaMeetingFolder(nullptr).empty()) return true;
  WinBeamHost host;
  RefusedRole role(host, sending);
  RunBeamDialog(owner, role, host);
  return false;
}

// A name like the platform's temporary names, for the header.
std::u16string TemporaryName() {
  static std::atomic<unsigned> counter{0};
  wchar_t name[32];
  // The counter keeps two calls within one clock tick apart. The mask leaves at most four hex
  // digits, so the longest name, such as sbmFFFF.tmp, has 11 characters and fits the buffer.
  _snwprintf(name, 31, L"sbm%X.tmp", (GetTickCount() + ++counter) & 0xFFFF);
  name[31] = 0;
  return ToU(name);
}

}  // namespace

void SetBeamSendOptionsForTesting(const SendOptions* options) {
  // Null switches back to default options. Otherwise the options are copied, so the caller's
  // object need not outlive this call.
  g_useTestOptions = options != nullptr;
  if (options) g_testOptions = *options;
}

int BeamSendFile(HWND owner, FileSystem& fs, const std::u16string& path) {
  InitBarControls();
  // Declared before the connector so that it is destroyed after it: WSACleanup must not run while
  // sockets are still in use.
  SocketLibrary sockets;
  if (!sockets.Started()) {
    ResMessageBox(nullptr, IDS_BEAM_NO_SOCKETS, IDS_CAPTION_BEAM, MB_OK | MB_ICONERROR);
    return 0;
  }
  if (!MeetingFolderUsable(owner, true)) return 0;
  SendOptions options = g_useTestOptions ? g_testOptions : SendOptions();
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // The current time replaces any writeTime in the test options too.
  options.writeTime = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  WinsockConnector connector;
  WinBeamHost host;
  {
    SendTransfer transfer(host, connector, fs, path, options);
    SendRole role(transfer);
    RunBeamDialog(owner, role, host);
    // Cancel closes the dialog without waiting for workers, so they may still be running here.
    // Stop asks them to end and Join waits, before the block destroys the transfer and the
    // connector is closed.
    transfer.Stop();
    transfer.Join();
  }
  connector.Close();
  return 1;
}

int BeamReceiveFile(HWND owner, FileSystem& fs, const std::u16string& path) {
  InitBarControls();
  SocketLibrary sockets;
  if (!sockets.Started()) {
    ResMessageBox(nullptr, IDS_BEAM_NO_SOCKETS, IDS_CAPTION_BEAM, MB_OK | MB_ICONERROR);
    return 0;
  }
  if (!MeetingFolderUsable(owner, false)) return 0;
  WinsockListener listener;
  WinBeamHost host;
  INT_PTR result = 0;
  {
    ReceiveTransfer transfer(host, listener, fs, path, FreeStorage);
    ReceiveRole role(transfer);
    result = RunBeamDialog(owner, role, host);
    transfer.Stop();
    transfer.Join();
    // Both the dialog's end code and the transfer's own check must agree. A cancel (0) or a
    // missing template (-1) therefore also removes the file and returns 0.
    if (result != 1 || !transfer.Verified()) {
      fs.Remove(path);
      result = 0;
    }
  }
  listener.Close();
  return static_cast<int>(result);
}

int BeamCard(WalletDocument& doc, uint32_t cardId, HWND owner) {
  SecureBytes file;
  if (MakeBeamCardFile(doc, cardId, &file) != 1) return 0;
  MemoryFileSystem fs;
  const std::u16string path = TemporaryName();
  fs.Put(path, file.data(), file.size());
  // The file system can live on this stack frame because the transfer is joined before this call
  // returns.
  BeamSendFile(owner, fs, path);
  return 1;
}

uint32_t ReceiveCard(WalletDocument& doc, uint32_t categoryId, HWND owner, CardRecord* stored) {
  MemoryFileSystem fs;
  const std::u16string path = TemporaryName();
  if (BeamReceiveFile(owner, fs, path) != 1) return 0;
  std::shared_ptr<SecureBytes> bytes = fs.Get(path);
  if (!bytes) return 0;
  BeamCardFileStatus status;
  // The received bytes are parsed and stored in one call; the status, not the id, decides below
  // whether the user sees the bad-card message.
  uint32_t id = StoreBeamCardFile(doc, categoryId, bytes->data(), bytes->size(), &status, stored);
  fs.Remove(path);
  if (status != BeamCardFileStatus::Ok) {
    ResMessageBox(owner, IDS_ERR_BAD_BEAMED_CARD, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR);
    return 0;
  }
  return id;
}

}  // namespace sb
