// Times opening a large wallet in the main window: the wallet is chosen in
// the document list, and the time runs from the open message to the
// category tree drawn. Prints one line per run and the median.
// Usage: open_tree_bench.exe [RUNS [WALLET CARDS]]   (bench/open_tree runs it
// under Wine with a wallet of 100,000 cards written natively beforehand;
// without WALLET a 10,000-card wallet is made beside the program, slowly).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/auto_lock.h"
#include "app/category_tree.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/open_wallet.h"
#include "app/settings.h"
#include "platform/wide.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "ui/resources.h"

namespace {

constexpr int kCategories = 20;
constexpr int kCards = 10000;

std::wstring Folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

bool MakeLargeWallet(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  std::wstring work = path + L".part";
  DeleteFileW(work.c_str());
  bool ok = true;
  {
    sb::WalletDocument doc;
    if (doc.Open(sb::ToU(work), u"bench") != sb::OpenResult::Created) return false;
    std::vector<uint32_t> categories;
    for (int i = 0; i < kCategories; ++i) {
      std::u16string name = sb::ToU(L"Category " + std::to_wstring(i + 1));
      categories.push_back(doc.AddCategory(name, 500, i % 5 == 0 ? 1 : 0, static_cast<uint32_t>(i)));
    }
    for (int i = 0; i < kCards && ok; ++i) {
      sb::CardRecord r;
      r.categoryId = categories[static_cast<size_t>(i % kCategories)];
      r.cardTypeKey = 500;
      r.icon = static_cast<uint32_t>(i % 40);
      std::wstring name = L"Card " + std::to_wstring((i * 7919) % kCards);
      for (size_t k = 0; k < name.size() && k + 1 < sb::kCardNameChars; ++k) r.name[k] = name[k];
      ok = doc.SaveCard(r, nullptr) != 0;
    }
    doc.Close();
  }
  return ok && MoveFileExW(work.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The cards the tree shows under its categories: each category's count (a
// large wallet's cards are made when their category is first opened).
size_t CountItems(HWND tree) {
  size_t n = 0;
  HTREEITEM root = TreeView_GetRoot(tree);
  for (HTREEITEM c = root ? TreeView_GetChild(tree, root) : nullptr; c; c = TreeView_GetNextSibling(tree, c)) {
    TVITEMW tv = {};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = c;
    if (TreeView_GetItem(tree, &tv)) n += static_cast<size_t>(tv.cChildren);
  }
  return n;
}

double Ms(const LARGE_INTEGER& a, const LARGE_INTEGER& b, const LARGE_INTEGER& freq) {
  return (b.QuadPart - a.QuadPart) * 1000.0 / freq.QuadPart;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  sb::AppContext context;  // the run the main window is made for
  int runs = argc > 1 ? _wtoi(argv[1]) : 5;
  if (runs < 1) runs = 1;
  HMODULE library = LoadLibraryW((Folder() + L"safebindermaxres.dll").c_str());
  if (!library) {
    fwprintf(stderr, L"open_tree: safebindermaxres.dll not found\n");
    return 1;
  }
  sb::SetResourceInstanceForTesting(library);
  std::wstring key = L"SOFTWARE\\SafebinderMaxBench\\" + std::to_wstring(GetCurrentProcessId());
  sb::SetSettingsKeyForTesting(key.c_str());
  sb::SaveSettings(&context.settings);  // not a first run

  std::wstring wallet = Folder() + L"open_tree_10000.wal";
  size_t expected = kCards;
  if (argc > 3) {
    wallet = argv[2];
    if (wallet.find(L'\\') == std::wstring::npos) wallet = Folder() + wallet;  // beside the program
    expected = static_cast<size_t>(_wtoi(argv[3]));
  }
  DWORD made = GetTickCount();
  if (argc <= 3 && !MakeLargeWallet(wallet)) {
    fwprintf(stderr, L"open_tree: cannot make the wallet\n");
    return 1;
  }
  if (GetTickCount() - made > 1000) wprintf(L"open_tree: wallet made in %lu ms\n", GetTickCount() - made);

  HWND main = sb::CreateMainWindow(GetModuleHandleW(nullptr), &context);
  if (!main) return 1;
  HWND tree = sb::CategoryTreeOf(main);
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    sb::OpenWallet(main, L"", L"");  // the document list
    Pump();
    wcscpy(context.shell.chosenDocument, wallet.c_str());
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    SendMessageW(main, sb::MSG_OPEN_DOCUMENT, 0, 0);
    Pump();  // MSG_WALLET_OPENED builds the tree
    UpdateWindow(tree);
    QueryPerformanceCounter(&end);
    double ms = (end.QuadPart - start.QuadPart) * 1000.0 / freq.QuadPart;
    size_t cards = CountItems(tree);
    wprintf(L"open_tree: run %d: %.1f ms (%zu cards in the tree)\n", run + 1, ms, cards);
    if (cards != expected) {
      fwprintf(stderr, L"open_tree: the tree holds %zu cards, not %zu\n", cards, expected);
      return 1;
    }
    times.push_back(ms);
    // A person opening the first category, then a card of the last one found.
    HTREEITEM first = TreeView_GetChild(tree, TreeView_GetRoot(tree));
    HTREEITEM last = first;
    while (HTREEITEM next = last ? TreeView_GetNextSibling(tree, last) : nullptr) last = next;
    QueryPerformanceCounter(&start);
    TreeView_Expand(tree, first, TVE_EXPAND);
    UpdateWindow(tree);
    QueryPerformanceCounter(&end);
    const double expand = Ms(start, end, freq);
    uint32_t lastId = sb::TreeItemData(tree, last) & sb::kItemIdMask;
    std::vector<sb::CardRecord> lastCards;
    context.wallet.ListCards(lastId, &lastCards);
    QueryPerformanceCounter(&start);
    HTREEITEM found = lastCards.empty() ? nullptr : sb::FindCardItem(tree, lastCards.back().id);
    QueryPerformanceCounter(&end);
    wprintf(L"open_tree: run %d: first category opened in %.1f ms, a card of the last found in %.1f ms%s\n",
            run + 1, expand, Ms(start, end, freq), found || lastCards.empty() ? L"" : L" (not found)");
    context.wallet.Close();
    Pump();
    // What the next open would otherwise pay first: emptying the tree.
    QueryPerformanceCounter(&start);
    sb::BuildCategoryTree(tree);
    QueryPerformanceCounter(&end);
    wprintf(L"open_tree: run %d: tree emptied in %.1f ms\n", run + 1,
            (end.QuadPart - start.QuadPart) * 1000.0 / freq.QuadPart);
  }
  DestroyWindow(main);
  Pump();
  sb::StopActivityTimer(main);
  sb::SetSettingsKeyForTesting(nullptr);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  std::sort(times.begin(), times.end());
  double median = times[times.size() / 2];
  wprintf(L"open_tree: open command to tree drawn: %.1f ms (median of %d; target under 1000 ms)\n", median, runs);
  return median < 1000.0 ? 0 : 3;
}
