// beam_peer: the program's beaming as a command, for the interoperability
// script (scripts/beam-interop): "beam_peer send WALLET CARD_ID" or
// "beam_peer receive WALLET CATEGORY_ID", the password in SAFEBINDER_PASSWORD.
// It runs BeamCard or ReceiveCard with the real dialog and closes the dialog
// once its outcome shows, as the user's Cancel would. Exit 0 when the card
// was confirmed (send) or stored (receive, which prints the new id).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "beam/win/beaming.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/wallet_document.h"
#include "tests/win/beam/beam_watch.h"
#include "ui/resources.h"

using namespace sb;

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: beam_peer send|receive WALLET ID\n");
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
    // The time from the start to the first look that finds the outcome (the
    // watcher looks every 10 ms), for bench/beam.
    LARGE_INTEGER freq, start, end{};
    QueryPerformanceFrequency(&freq);
    beamtest::Watcher w(
        GetCurrentThreadId(),
        [&](HWND, const beamtest::Seen& s) {
          bool over = s.line1 == sent || s.line2 == failed;
          if (over && !end.QuadPart) QueryPerformanceCounter(&end);
          return over;
        },
        10);
    QueryPerformanceCounter(&start);
    BeamCard(doc, id, nullptr);
    last = w.seen().line1;
    rc = last == sent ? 0 : 1;
    if (rc == 0) std::printf("elapsed_ms=%.1f\n", (end.QuadPart - start.QuadPart) * 1000.0 / freq.QuadPart);
  } else {
    beamtest::Watcher w(GetCurrentThreadId(),
                        [&](HWND, const beamtest::Seen& s) { return s.line2 == receiveFailed; });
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
