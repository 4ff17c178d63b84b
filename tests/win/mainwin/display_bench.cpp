// What a person waits for in a 100,000-card wallet, on a real display (Xvfb
// with Wine's X11 driver: bench/display runs it): each time runs from a tap
// (a mouse click at the control's place on the screen, through SendInput)
// to the end of the first paint that shows the result.
// - Find of 1, 1,000 and 100,000 matches, the first search in a new dialog
//   and the same search again with its list showing; the process's memory
//   after the 100,000-match Find;
// - opening a category of 10,000 cards (a tap on it in the tree), the wallet
//   opened afresh for each run;
// - opening a card with a 2 MiB JPEG behind it (a tap on it in the tree).
// Every window of the thread is watched from its creation (a CBT hook
// subclasses it), so the card window's first paint is seen too.
// Usage: display_bench.exe FOLDER JPEG [RUNS]   (FOLDER holds the wallet,
// made there when missing). Exit 3 when a median misses its target.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/auto_lock.h"
#include "app/card_handoff.h"
#include "app/category_tree.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/open_wallet.h"
#include "app/search_and_options.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "bench/wallet_gen.h"
#include "cards/card_window.h"
#include "dialogs/dialog_ids.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/card_search.h"
#include "store/field_buffer.h"
#include "ui/resources.h"

namespace {

constexpr int kCards = 100000;
constexpr int kCategories = 10;  // 10,000 cards each; categories 2 and 7 protected
constexpr double kTargetMs = 100.0;
constexpr double kMemoryTargetMiB = 64.0;
const wchar_t kPhotoCategory[] = L"Photos";

LARGE_INTEGER g_freq;
double Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart * 1000.0 / g_freq.QuadPart;
}

// ---- Watching paints ------------------------------------------------------------

// The paint being waited for: armed at the tap, done at the end of the
// first WM_PAINT of a window for which `shows` is true.
struct PaintWatch {
  std::function<bool(HWND)> shows;
  bool armed = false;
  bool done = false;
  double start = 0;
  double end = 0;
  // Where the time went (SB_BENCH_DETAIL): Find's command, from its start to its end, and the rows the list
  // asked for before the paint.
  double commandStart = 0;
  double commandEnd = 0;
  int rowsAsked = 0;
  double askingMs = 0;   // answering the rows asked
  double paintingMs = 0;  // in the list's paints, up to the one that shows
};
PaintWatch g_watch;
std::map<HWND, WNDPROC> g_procs;

LRESULT CALLBACK WatchedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = g_procs.find(hwnd);
  if (it == g_procs.end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
  WNDPROC original = it->second;
  const bool timed = msg == WM_COMMAND && LOWORD(wParam) == IDC_FIND_BUTTON && g_watch.armed && g_watch.commandStart == 0;
  if (timed) g_watch.commandStart = Now();
  const bool asked = msg == WM_NOTIFY && g_watch.armed && !g_watch.done &&
                     reinterpret_cast<const NMHDR*>(lParam)->code == LVN_GETDISPINFOW;
  const bool painting = msg == WM_PAINT && g_watch.armed && !g_watch.done && GetDlgCtrlID(hwnd) == IDC_FIND_LIST;
  const double before = asked || painting ? Now() : 0;
  const LRESULT result = CallWindowProcW(original, hwnd, msg, wParam, lParam);
  if (timed) g_watch.commandEnd = Now();
  if (asked) {
    ++g_watch.rowsAsked;
    g_watch.askingMs += Now() - before;
  }
  if (painting) g_watch.paintingMs += Now() - before;
  if (msg == WM_PAINT && g_watch.armed && !g_watch.done && g_watch.shows && g_watch.shows(hwnd)) {
    GdiFlush();
    g_watch.end = Now();
    g_watch.done = true;
  }
  if (msg == WM_NCDESTROY) g_procs.erase(hwnd);
  return result;
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    WNDPROC original =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchedProc)));
    if (original) g_procs[hwnd] = original;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// ---- Taps and waiting -------------------------------------------------------------

void Tap(POINT screen) {
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN), y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
  INPUT in[3] = {};
  for (INPUT& i : in) {
    i.type = INPUT_MOUSE;
    i.mi.dx = static_cast<LONG>((screen.x - x0) * 65535LL / (w > 1 ? w - 1 : 1));
    i.mi.dy = static_cast<LONG>((screen.y - y0) * 65535LL / (h > 1 ? h - 1 : 1));
  }
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  SendInput(3, in, sizeof(INPUT));
}

POINT CentreOnScreen(HWND hwnd, RECT rc) {
  POINT p = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ClientToScreen(hwnd, &p);
  return p;
}

// Arms the watch and taps; the time is taken just before the input goes.
void TapAndWatch(POINT screen, std::function<bool(HWND)> shows) {
  g_watch = PaintWatch();
  g_watch.shows = std::move(shows);
  g_watch.armed = true;
  g_watch.start = Now();
  Tap(screen);
}

// Dispatches messages until `done` or the time-out; false on the time-out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// Lets pending paints and input settle, so the next tap meets an idle thread.
void Settle(DWORD ms = 150) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}

double WatchedMs() { return g_watch.end - g_watch.start; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double WorkingSetMiB() {
  PROCESS_MEMORY_COUNTERS pmc = {};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return pmc.WorkingSetSize / (1024.0 * 1024.0);
}

std::wstring Folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

// ---- The wallet ------------------------------------------------------------------

// Every 100th card's notes are '#'s: "####" finds exactly 1,000 cards.
char16_t MarkedNotes(int i) { return i % 100 == 0 ? u'#' : u'n'; }

std::vector<uint8_t> ReadAll(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20)) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) bytes.clear();
  }
  CloseHandle(f);
  return bytes;
}

// 100,000 generated cards, then a category of one card with the JPEG centred
// behind it (named so that no search of the bench finds it).
bool MakeWallet(const std::wstring& path, const std::vector<uint8_t>& jpeg) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const std::wstring work = path + L".part";
  sbbench::GeneratedWallet g;
  if (!sbbench::MakeBenchWallet(sb::ToU(work), kCards, kCategories, 5, &g, nullptr, u"bench", &MarkedNotes))
    return false;
  {
    sb::WalletDocument doc;
    if (doc.Open(sb::ToU(work), u"bench") != sb::OpenResult::Opened) return false;
    const uint32_t photos = doc.AddCategory(sb::ToU(kPhotoCategory), 537, 0, 20);
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.categoryId = photos;
    r.cardTypeKey = 537;
    r.icon = 20;
    r.cardBackColour = 0xFFFFFF;
    r.notesBackColour = 0xFFFFFF;
    r.picturePosition = 5;
    sb::SetFixedText(r.name, u"Passport photo");
    std::vector<uint8_t> data(jpeg.size() + 4096);
    sb::FieldBuffer items;
    items.AttachForWriting(data.data(), static_cast<uint32_t>(data.size()));
    bool ok = items.AppendText(538, u"123456789") && items.AppendText(sb::ITEM_PICTURE_NAME, u"photo.jpg") &&
              items.AppendInteger(sb::ITEM_PICTURE_FORMAT, sb::PICTURE_JPEG) &&
              items.AppendBytes(sb::ITEM_PICTURE, jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    r.dataLength = items.length();
    if (!ok || !doc.SaveCard(r, data.data())) return false;
    doc.Close();
  }
  return MoveFileExW(work.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

HTREEITEM CategoryItem(HWND tree, const std::wstring& name) {
  HTREEITEM root = TreeView_GetRoot(tree);
  for (HTREEITEM c = root ? TreeView_GetChild(tree, root) : nullptr; c; c = TreeView_GetNextSibling(tree, c)) {
    wchar_t text[128] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = c;
    tv.pszText = text;
    tv.cchTextMax = 128;
    if (TreeView_GetItem(tree, &tv) && name == text) return c;
  }
  return nullptr;
}

bool Expanded(HWND tree, HTREEITEM item) {
  return (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

POINT ItemOnScreen(HWND tree, HTREEITEM item) {
  RECT rc = {};
  TreeView_GetItemRect(tree, item, &rc, TRUE);
  return CentreOnScreen(tree, rc);
}

// ---- Find --------------------------------------------------------------------------

HWND g_findDialog = nullptr;
BOOL CALLBACK FindDialogOf(HWND hwnd, LPARAM) {
  if (IsWindowVisible(hwnd) && GetDlgItem(hwnd, IDC_FIND_LIST)) {
    g_findDialog = hwnd;
    return FALSE;
  }
  return TRUE;
}

// One Find dialog: the text, then a tap on Find, twice; the two times.
struct FindRun {
  const wchar_t* text;
  int expected;
  int step = 0;
  DWORD waitUntil = 0;
  double times[2] = {};
  bool failed = false;
};
FindRun* g_find = nullptr;

bool ListShows(HWND hwnd, int expected) {
  return GetDlgCtrlID(hwnd) == IDC_FIND_LIST && IsWindowVisible(hwnd) && ListView_GetItemCount(hwnd) == expected;
}

void CALLBACK FindTick(HWND, UINT, UINT_PTR, DWORD) {
  FindRun* run = g_find;
  if (!run) return;
  g_findDialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindDialogOf, 0);
  HWND dlg = g_findDialog;
  if (!dlg) return;
  const bool waiting = run->step == 2 || run->step == 4;  // for the paint, until the time-out
  if (waiting ? !g_watch.done && GetTickCount() < run->waitUntil : GetTickCount() < run->waitUntil) return;
  switch (run->step) {
    case 0:
      SetDlgItemTextW(dlg, IDC_FIND_TEXT, run->text);
      run->waitUntil = GetTickCount() + 150;
      run->step = 1;
      return;
    case 1:
    case 3: {
      HWND button = GetDlgItem(dlg, IDC_FIND_BUTTON);
      RECT rc;
      GetClientRect(button, &rc);
      const int expected = run->expected;
      TapAndWatch(CentreOnScreen(button, rc), [expected](HWND h) { return ListShows(h, expected); });
      run->waitUntil = GetTickCount() + 20000;  // the time-out of the paint
      ++run->step;
      return;
    }
    case 2:
    case 4:
      if (!g_watch.done) run->failed = true;  // never painted
      run->times[run->step / 2 - 1] = WatchedMs();
      if (_wgetenv(L"SB_BENCH_DETAIL")) {
        wprintf(L"display:   tap to Find's command %.1f ms, the command %.1f ms, then to the paint %.1f ms; %d rows asked, %.1f ms "
                L"answering them, %.1f ms in the list's paints\n",
                g_watch.commandStart - g_watch.start, g_watch.commandEnd - g_watch.commandStart,
                g_watch.end - g_watch.commandEnd, g_watch.rowsAsked, g_watch.askingMs, g_watch.paintingMs);
      }
      g_watch.armed = false;
      if (run->step == 4 || run->failed) {
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        run->step = 5;
      } else {
        run->waitUntil = GetTickCount() + 150;
        run->step = 3;
      }
      return;
  }
}

// The first search in a new dialog (no earlier results) and the same again.
bool TimeFind(HWND main, FindRun* run) {
  sb::CardSearch& search = sb::ContextOf(main).search;
  search.ClearResults();
  g_find = run;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, &FindTick);
  sb::HandleCommand(main, sb::CMD_FIND);
  KillTimer(nullptr, timer);
  g_find = nullptr;
  Settle();
  if (run->failed || run->step != 5 || static_cast<int>(search.ResultCount()) != run->expected) {
    fwprintf(stderr, L"display: Find \"%ls\" did not show %d results (%u)\n", run->text, run->expected,
             search.ResultCount());
    return false;
  }
  return true;
}

// ---- The rows ------------------------------------------------------------------------

struct Row {
  std::wstring what;
  std::vector<double> ms;
};

bool Report(const std::vector<Row>& rows, double memory, double memoryBefore) {
  bool met = true;
  wprintf(L"\ndisplay: median (spread) of each row, from the tap to the first paint that shows the result\n");
  for (const Row& r : rows) {
    const double m = Median(r.ms);
    const auto [lo, hi] = std::minmax_element(r.ms.begin(), r.ms.end());
    wprintf(L"display: %-52ls %7.1f ms (%.1f-%.1f)  ratio %.2f of %.0f ms\n", r.what.c_str(), m, *lo, *hi,
            m / kTargetMs, kTargetMs);
    met = met && m < kTargetMs;
  }
  if (memory == 0) return met;  // Find not run
  wprintf(L"display: memory after the 100,000-match Find: %.1f MiB (%.1f MiB before the first Find); "
          L"ratio %.2f of %.0f MiB\n",
          memory, memoryBefore, memory / kMemoryTargetMiB, kMemoryTargetMiB);
  return met && memory < kMemoryTargetMiB;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  sb::AppContext context;  // the run the main window is made for
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 3) {
    fwprintf(stderr, L"usage: display_bench.exe FOLDER JPEG [RUNS]\n");
    return 2;
  }
  const std::wstring folder = std::wstring(argv[1]) + L"\\";
  const std::vector<uint8_t> jpeg = ReadAll(argv[2]);
  const int runs = std::max(1, argc > 3 ? _wtoi(argv[3]) : 5);
  QueryPerformanceFrequency(&g_freq);
  if (jpeg.empty()) {
    fwprintf(stderr, L"display: cannot read the JPEG %ls\n", argv[2]);
    return 1;
  }
  HMODULE library = LoadLibraryW((Folder() + L"safebindermaxres.dll").c_str());
  if (!library) {
    fwprintf(stderr, L"display: safebindermaxres.dll not found\n");
    return 1;
  }
  sb::SetResourceInstanceForTesting(library);
  const std::wstring key = L"SOFTWARE\\SafebinderMaxBench\\" + std::to_wstring(GetCurrentProcessId());
  sb::SetSettingsKeyForTesting(key.c_str());
  sb::SaveSettings(&context.settings);  // not a first run

  const std::wstring wallet = folder + L"display_100000.wal";
  const DWORD made = GetTickCount();
  if (!MakeWallet(wallet, jpeg)) {
    fwprintf(stderr, L"display: cannot make the wallet\n");
    return 1;
  }
  if (GetTickCount() - made > 1000) wprintf(L"display: wallet made in %lu ms\n", GetTickCount() - made);

  HHOOK hook = SetWindowsHookExW(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
  sb::ShellExtensions parts;
  sb::AddCardWindowExtensions(&parts);
  sb::AddSearchAndOptions(&parts);
  context.extensions = parts;
  sb::InstallCardWindowHost(context);
  HWND main = sb::CreateMainWindow(GetModuleHandleW(nullptr), &context);
  if (!main) return 1;
  ShowWindow(main, SW_SHOW);
  HWND tree = sb::CategoryTreeOf(main);
  auto open = [&] {
    if (sb::OpenWallet(main, wallet.c_str(), L"bench") != 1) return false;
    Settle(300);
    return context.wallet.CheckPassword(u"bench") == 1;  // protected cards are searched too
  };
  if (!open()) {
    fwprintf(stderr, L"display: cannot open the wallet\n");
    return 1;
  }
  std::vector<Row> rows;
  bool ok = true;
  // SB_BENCH_ROWS=card (or find, category) runs that row alone, for work on one.
  const wchar_t* only = _wgetenv(L"SB_BENCH_ROWS");
  auto wanted = [only](const wchar_t* row) { return !only || wcsstr(only, row); };

  // Find.
  const double memoryBefore = WorkingSetMiB();
  double memoryAfter = 0;
  const struct {
    const wchar_t* text;
    int expected;
    const wchar_t* label;
  } finds[] = {{L"Card 12345", 1, L"1 match"}, {L"####", 1000, L"1,000 matches"}, {L"Card", kCards, L"100,000 matches"}};
  for (const auto& f : finds) {
    if (!wanted(L"find")) break;
    Row first{std::wstring(L"Find, ") + f.label + L", first search", {}};
    Row again{std::wstring(L"Find, ") + f.label + L", the same again", {}};
    for (int run = 0; run < runs && ok; ++run) {
      FindRun r{f.text, f.expected};
      ok = TimeFind(main, &r);
      first.ms.push_back(r.times[0]);
      again.ms.push_back(r.times[1]);
      wprintf(L"display: Find \"%ls\" (%d): %.1f ms, again %.1f ms\n", f.text, f.expected, r.times[0], r.times[1]);
      if (f.expected == kCards) memoryAfter = std::max(memoryAfter, WorkingSetMiB());
    }
    rows.push_back(first);
    rows.push_back(again);
    if (_wgetenv(L"SB_BENCH_DETAIL")) {  // the search alone, and emptying its results
      const double a = Now();
      context.search.SearchCards(sb::ToU(std::wstring(f.text)), context.wallet);
      const double b = Now();
      context.search.ClearResults();
      wprintf(L"display:   the search alone %.1f ms, emptying its results %.1f ms\n", b - a, Now() - b);
    }
  }

  // A category of 10,000 cards, from a fresh open each run (its cards are
  // made when it is first opened).
  Row category{L"open a 10,000-card category", {}};
  for (int run = 0; run < runs && ok && wanted(L"category"); ++run) {
    HTREEITEM item = CategoryItem(tree, L"Category 1");
    if (!item) break;
    TapAndWatch(ItemOnScreen(tree, item), [tree, item](HWND h) { return h == tree && Expanded(tree, item); });
    ok = PumpUntil([] { return g_watch.done; }, 20000);
    g_watch.armed = false;
    // The items below the first screenful are made after its paint.
    ok = ok && PumpUntil([tree] { return !sb::TreeCardsPending(tree); }, 20000);
    const double all = Now() - g_watch.start;
    int cards = 0;
    for (HTREEITEM c = TreeView_GetChild(tree, item); c; c = TreeView_GetNextSibling(tree, c)) ++cards;
    wprintf(L"display: category opened in %.1f ms (%d cards, all made %.1f ms after the tap)\n", WatchedMs(), cards,
            all);
    ok = ok && cards == kCards / kCategories;
    category.ms.push_back(WatchedMs());
    if (_wgetenv(L"SB_BENCH_DETAIL")) {  // the store's part: listing the category's cards
      std::vector<sb::CardRecord> cards;
      const uint32_t id = sb::TreeItemData(tree, item) & sb::kItemIdMask;
      const double a = Now();
      context.wallet.ListCards(id, &cards);
      wprintf(L"display:   listing its %zu cards again %.1f ms\n", cards.size(), Now() - a);
    }
    context.wallet.Close();
    Settle();
    ok = ok && open();
  }
  if (!category.ms.empty()) rows.push_back(category);

  // The card with the 2 MiB JPEG, from a tap on it in the tree.
  Row photo{L"open a card with a 2 MiB JPEG", {}};
  for (int run = 0; run < runs && ok && wanted(L"card"); ++run) {
    HTREEITEM cat = CategoryItem(tree, kPhotoCategory);
    if (cat && !Expanded(tree, cat)) {
      Tap(ItemOnScreen(tree, cat));
      PumpUntil([&] { return Expanded(tree, cat); }, 5000);
      Settle();
    }
    HTREEITEM card = cat ? TreeView_GetChild(tree, cat) : nullptr;
    if (!card) {
      fwprintf(stderr, L"display: the photo card is not in the tree\n");
      ok = false;
      break;
    }
    TapAndWatch(ItemOnScreen(tree, card), [&context](HWND h) {
      return GetDlgCtrlID(h) == IDC_CARD_LIST && IsWindowVisible(h) && sb::CardWindowHandle(context.cards);
    });
    ok = PumpUntil([] { return g_watch.done; }, 20000);
    g_watch.armed = false;
    wprintf(L"display: card with the JPEG opened in %.1f ms\n", WatchedMs());
    photo.ms.push_back(WatchedMs());
    if (_wgetenv(L"SB_BENCH_DETAIL")) {  // the store's part: reading the card
      const uint32_t id = sb::TreeItemData(tree, card) & sb::kItemIdMask;
      sb::SecureBytes data;
      uint32_t length = 0;
      const double a = Now();
      context.wallet.ReadCard(id, nullptr, &data, &length);
      wprintf(L"display:   reading the card again %.1f ms (%u bytes)\n", Now() - a, length);
    }
    if (HWND window = sb::CardWindowHandle(context.cards)) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    ok = ok && PumpUntil([&context] { return !sb::CardWindowHandle(context.cards); }, 5000);
    Settle();
  }
  if (!photo.ms.empty()) rows.push_back(photo);

  context.wallet.Close();
  DestroyWindow(main);
  Settle();
  UnhookWindowsHookEx(hook);
  sb::StopActivityTimer(main);
  sb::SetSettingsKeyForTesting(nullptr);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  if (!ok) {
    fwprintf(stderr, L"display: a step failed\n");
    return 1;
  }
  return Report(rows, memoryAfter, memoryBefore) ? 0 : 3;
}
