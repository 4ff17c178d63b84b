// beam_peer: the program's beaming as a command, for the interoperability
// script (scripts/beam-interop): "beam_peer send WALLET CARD_ID" or
// "beam_peer receive WALLET CATEGORY_ID", the password in SAFEBINDER_PASSWORD.
// It runs BeamCard or ReceiveCard with the real dialog and closes the dialog
// once its outcome shows, as the user's Cancel would. Exit 0 when the card
// was confirmed (send) or stored (receive, which prints the new id).
// A send prints "file_bytes=" (the card file's size), "transfer_ms=" (from
// the dialog's start event to the outcome on its first status line, the
// transfer itself) and "elapsed_ms=" (the whole BeamCard call: the card
// file, the dialog, the transfer, until the outcome shows).
// "beam_peer plain PORT SIZE", for bench/beam: SIZE bytes sent with the same
// stop-and-wait over a plain Winsock socket to 127.0.0.1:PORT (no discovery,
// no dialog, no workers), printing the time it took. "beam_peer
// plain-receive SIZE": the receiving end of that exchange on a port it
// prints first.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "beam/card_file.h"
#include "beam/protocol.h"
#include "beam_win32/beam_ids.h"
#include "beam_win32/beaming.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/wallet_document.h"
#include "tests/win/beam/beam_watch.h"
#include "ui/resources.h"

using namespace sb;

namespace {

bool ReadExact(SOCKET s, char* p, int n) {
  while (n > 0) {
    int r = ::recv(s, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= r;
  }
  return true;
}

int PlainSend(int port, size_t size) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  std::string bytes(size, 'x');
  char header[552] = {}, answer[4];
  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(s, header, sizeof header, 0) == sizeof header && ReadExact(s, answer, 4);
  for (size_t at = 0; ok && at < size; at += 2048) {
    int n = static_cast<int>(size - at < 2048 ? size - at : 2048);
    ok = ::send(s, bytes.data() + at, n, 0) == n && (at + n >= size || ReadExact(s, answer, 1));
  }
  ok = ok && ReadExact(s, answer, 4);
  QueryPerformanceCounter(&end);
  ::closesocket(s);
  WSACleanup();
  if (!ok) return 1;
  std::printf("elapsed_ms=%.2f\n", (end.QuadPart - start.QuadPart) * 1000.0 / freq.QuadPart);
  return 0;
}

// The plain exchange's receiving end on a loopback port, which it prints
// first: the counterpart, under Wine, of the program receiving a beam.
int PlainReceive(size_t size) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  SOCKET ls = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 1) != 0 ||
      ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 1;
  std::printf("%d\n", ntohs(a.sin_port));
  std::fflush(stdout);
  SOCKET c = ::accept(ls, nullptr, nullptr);
  BOOL one = TRUE;
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  char header[552], buf[2048], ok[4], u = 'U';
  PutU32(reinterpret_cast<uint8_t*>(ok), BEAM_ACCEPTED);
  bool fine = c != INVALID_SOCKET && ReadExact(c, header, sizeof header) && ::send(c, ok, 4, 0) == 4;
  size_t total = 0, since = 0;
  while (fine && total < size) {
    int n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    since += static_cast<size_t>(n);
    if (since >= 2048 && total < size) {
      ::send(c, &u, 1, 0);
      since -= 2048;
    }
  }
  if (fine) ::send(c, ok, 4, 0);
  ::closesocket(c);
  ::closesocket(ls);
  WSACleanup();
  return total == size ? 0 : 1;
}

// The send's clock. The dialog and its two lines are subclassed as they are
// made (a CBT hook that removes itself once they are), so no hook runs
// while the transfer does: under Wine every hooked message costs a trip to
// its server, which the plain exchange would not pay. The start: the start
// event reaching the dialog; the outcome: line 1 set to it. A failure's
// line 2 closes the dialog too, as the user's Cancel would.
LARGE_INTEGER g_started{}, g_outcome{};
std::wstring g_sentText, g_failedText, g_line1;
HHOOK g_cbt = nullptr;
HWND g_dialog = nullptr;
WNDPROC g_dialogProc = nullptr, g_line1Proc = nullptr, g_line2Proc = nullptr;

void CloseSoon() {
  if (g_dialog) PostMessageW(g_dialog, WM_COMMAND, IDCANCEL, 0);
}

LRESULT CALLBACK DialogSpy(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == MSG_BEAM_EVENT && w == 3001 && !g_started.QuadPart) QueryPerformanceCounter(&g_started);
  return CallWindowProcW(g_dialogProc, h, msg, w, l);
}

LRESULT CALLBACK Line1Spy(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT && l) {
    g_line1 = reinterpret_cast<const wchar_t*>(l);
    if (g_line1 == g_sentText && !g_outcome.QuadPart) {
      QueryPerformanceCounter(&g_outcome);
      CloseSoon();
    }
  }
  return CallWindowProcW(g_line1Proc, h, msg, w, l);
}

LRESULT CALLBACK Line2Spy(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT && l && g_failedText == reinterpret_cast<const wchar_t*>(l)) CloseSoon();
  return CallWindowProcW(g_line2Proc, h, msg, w, l);
}

WNDPROC Subclass(HWND h, WNDPROC spy) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spy)));
}

LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  HHOOK hook = g_cbt;
  if (code == HCBT_CREATEWND) {
    HWND h = reinterpret_cast<HWND>(wParam);
    const CREATESTRUCTW* c = reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
    const UINT_PTR id = reinterpret_cast<UINT_PTR>(c->hMenu);
    wchar_t cls[16] = {};
    if (c->hwndParent) GetClassNameW(c->hwndParent, cls, 16);
    if ((c->style & WS_CHILD) && std::wstring(cls) == L"#32770" && (id == IDC_BEAM_LINE1 || id == IDC_BEAM_LINE2)) {
      if (!g_dialog) {
        g_dialog = c->hwndParent;
        g_dialogProc = Subclass(g_dialog, DialogSpy);
      }
      if (id == IDC_BEAM_LINE1) g_line1Proc = Subclass(h, Line1Spy);
      if (id == IDC_BEAM_LINE2) g_line2Proc = Subclass(h, Line2Spy);
      if (g_line1Proc && g_line2Proc) {
        UnhookWindowsHookEx(g_cbt);
        g_cbt = nullptr;
      }
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"plain")
    return PlainSend(_wtoi(argv[2]), static_cast<size_t>(_wtoi64(argv[3])));
  if (argc == 3 && std::wstring(argv[1]) == L"plain-receive") return PlainReceive(static_cast<size_t>(_wtoi64(argv[2])));
  if (argc != 4) {
    std::fprintf(stderr, "usage: beam_peer send|receive WALLET ID | plain PORT SIZE | plain-receive SIZE\n");
    return 2;
  }
  const std::wstring mode = argv[1];
  HMODULE library = LoadLibraryW(L"safebindermaxres");
  if (!library) {
    std::fprintf(stderr, "beam_peer: no safebindermaxres.dll\n");
    return 2;
  }
  SetResourceInstanceForTesting(library);
  wchar_t password[128] = {};
  GetEnvironmentVariableW(L"SAFEBINDER_PASSWORD", password, 128);
  WalletDocument doc;
  OpenResult open = doc.Open(ToU(argv[2]), ToU(password));
  if (open != OpenResult::Opened || doc.CheckPassword(ToU(password)) != 1) {
    std::fprintf(stderr, "beam_peer: cannot open the wallet (%d)\n", static_cast<int>(open));
    return 1;
  }
  const uint32_t id = static_cast<uint32_t>(wcstoul(argv[3], nullptr, 10));
  const std::wstring sent = W(ResText(IDS_BEAM_SENT)), failed = W(ResText(IDS_BEAM_FAILED)),
                     receiveFailed = W(ResText(IDS_BEAM_RECEIVE_FAILED));
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  int rc = 1;
  std::wstring last;
  if (mode == L"send") {
    // The spies above time the transfer and close the dialog on its
    // outcome; the watcher, which looks rarely so as not to take the
    // dialog's thread from the transfer, closes it on any other end.
    LARGE_INTEGER freq, start;
    QueryPerformanceFrequency(&freq);
    const std::wstring notConfirmed = W(ResText(IDS_BEAM_NOT_CONFIRMED));
    beamtest::Watcher w(
        GetCurrentThreadId(), [&](HWND, const beamtest::Seen& s) { return s.line1 == notConfirmed; }, 500);
    g_sentText = sent;
    g_failedText = failed;
    SecureBytes file;
    if (MakeBeamCardFile(doc, id, &file) == 1) std::printf("file_bytes=%zu\n", file.size());
    g_cbt = SetWindowsHookExW(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
    QueryPerformanceCounter(&start);
    BeamCard(doc, id, nullptr);
    if (g_cbt) UnhookWindowsHookEx(g_cbt);
    last = g_line1;
    rc = g_outcome.QuadPart ? 0 : 1;
    if (rc == 0) {
      if (g_started.QuadPart)
        std::printf("transfer_ms=%.2f\n", (g_outcome.QuadPart - g_started.QuadPart) * 1000.0 / freq.QuadPart);
      std::printf("elapsed_ms=%.1f\n", (g_outcome.QuadPart - start.QuadPart) * 1000.0 / freq.QuadPart);
    }
  } else {
    // A verified card ends the dialog itself; the watcher closes it on a
    // failure, looking rarely so as to leave the dialog's thread alone.
    beamtest::Watcher w(
        GetCurrentThreadId(), [&](HWND, const beamtest::Seen& s) { return s.line2 == receiveFailed; }, 200);
    CardRecord stored;
    uint32_t newId = ReceiveCard(doc, id, nullptr, &stored);
    last = w.seen().line1;
    if (newId) {
      std::printf("received card %u\n", newId);
      rc = 0;
    }
  }
  if (rc != 0) std::fprintf(stderr, "beam_peer: %ls\n", last.c_str());
  doc.Close();
  SetResourceInstanceForTesting(nullptr);
  FreeLibrary(library);
  return rc;
}
