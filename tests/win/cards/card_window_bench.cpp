// Times the card window in a wallet of 10,000 cards (made once, beside the
// program, when missing): from a tap on a card of 50 filled fields and
// 30 KiB of notes to the viewer drawn, and from OK after a change to the
// card stored and the tree updated. Prints one line per run and the medians.
// Usage: card_window_bench.exe [RUNS]   (bench/card_window runs it under Wine)
// SB_BENCH_DETAIL=1 also prints the card's load and the list's fill and draw alone.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/auto_lock.h"
#include "app/card_handoff.h"
#include "app/category_tree.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/open_wallet.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "cards/card_window.h"
#include "cards/fields_page.h"
#include "card_model/card_buffer.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/custom_forms.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "ui/resources.h"

namespace {

// FindBigCard reuses a wallet only when it holds exactly these cards and categories, 10,000 + 20 =
// 10,020 records, so changing either count makes the next run build a new one.
constexpr int kCategories = 20;
constexpr int kCards = 10000;
// The big card is both stored and found by this type. The same number stands as text in the form
// WriteForms writes, so the two must change together.
constexpr uint32_t kFormKey = 5000;
constexpr int kFields = 50;

// The result keeps its trailing backslash, so callers just append a file name. A path without a
// backslash gives npos + 1 = 0, hence an empty string and names relative to the current folder.
std::wstring Folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

// A custom form of 50 fields, so one card can fill them all.
bool WriteForms(const std::wstring& path) {
  std::string text = "<HalcyonForgeSafebinderCustomForms.1>\r\n<MyForm>\r\nBench form\r\n5000\r\n2\r\n";
  // Field i gets the key 6000 + i, which MakeLargeWallet uses again for the values. Seven of the
  // fifty are SBF_PIN: i = 3, 10, 17 and so on to 45.
  for (int i = 0; i < kFields; ++i)
    text += std::to_string(6000 + i) + (i % 7 == 3 ? " SBF_PIN" : " SBF_DEFAULT") + " Field " + std::to_string(i + 1) + "\r\n";
  text += "<EndForm>\r\n\r\n";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  // A short write counts as a failure too, and the handle is closed either way.
  const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
  CloseHandle(f);
  return ok;
}

// The wallet names the bench form's file, which lies beside the program.
bool UseBenchForms(sb::WalletDocument& doc) {
  sb::CustomFormsSettings forms;
  forms.useCustomForms = 1;
  const char16_t name[] = u"card_window_bench.ccd";
  // The loop stops before the terminator, so the end of the name relies on the array starting out
  // zeroed.
  for (size_t i = 0; name[i]; ++i) forms.formsFileName[i] = name[i];
  return doc.PutSettings(nullptr, nullptr, &forms) == 1;
}

// The big card of a wallet made before, found by its type.
bool FindBigCard(const std::wstring& path, uint32_t* bigCard) {
  // Open creates a wallet where there is none, so a missing file has to be caught first or the
  // search would leave an empty wallet behind.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  sb::WalletDocument doc;
  if (doc.Open(sb::ToU(path), u"bench") != sb::OpenResult::Opened) return false;
  sb::RecordList records;
  doc.ListRecords(&records);
  for (const sb::ListedRecord& r : records)
    if (r.isCard && r.type == kFormKey) *bigCard = r.id;
  // The order matters: the forms setting is written only into a wallet that has passed the other
  // checks. With no match *bigCard keeps the caller's 0 and the wallet is rejected.
  return *bigCard != 0 && records.size() == static_cast<size_t>(kCards + kCategories) && UseBenchForms(doc);
}

// 10,000 cards; the big card comes last, so every lookup walks the file.
bool MakeLargeWallet(const std::wstring& path, uint32_t* bigCard) {
  if (FindBigCard(path, bigCard)) return true;
  // The wallet grows under another name and gets its real one only when complete, so a run broken
  // off halfway leaves nothing that looks finished. A leftover work file goes first, because Open
  // must answer Created below.
  std::wstring work = path + L".part";
  DeleteFileW(work.c_str());
  bool ok = true;
  {
    sb::WalletDocument doc;
    if (doc.Open(sb::ToU(work), u"bench") != sb::OpenResult::Created || !UseBenchForms(doc)) return false;
    std::vector<uint32_t> categories;
    for (int i = 0; i < kCategories; ++i)
      categories.push_back(doc.AddCategory(sb::ToU(L"Category " + std::to_wstring(i + 1)), 500, 0, 3));
    // 9,999 small cards are dealt out in turn: categories 0 to 18 get 500 each and category 19
    // gets 499. The first failed save ends the loop.
    for (int i = 0; i < kCards - 1 && ok; ++i) {
      sb::CardRecord r;
      r.categoryId = categories[static_cast<size_t>(i % kCategories)];
      r.cardTypeKey = 500;
      r.icon = 3;
      std::wstring name = L"Card " + std::to_wstring(i);
      for (size_t k = 0; k < name.size(); ++k) r.name[k] = name[k];
      ok = doc.SaveCard(r, nullptr) != 0;
    }
    sb::CardRecord r;
    r.categoryId = categories[0];
    r.cardTypeKey = kFormKey;
    r.icon = 118;
    r.cardBackColour = 0xFFFFFF;
    const char16_t* name = u"The big card";
    for (int k = 0; name[k]; ++k) r.name[k] = name[k];
    // The notes take 15 * 1024 characters of two bytes, 30,720 bytes, and the fifty values under 6
    // KiB together, so the buffer has plenty to spare.
    std::vector<uint8_t> data(256 * 1024);
    sb::FieldBuffer items;
    items.AttachForWriting(data.data(), static_cast<uint32_t>(data.size()));
    for (int i = 0; i < kFields; ++i)
      ok = ok && items.AppendText(6000 + i, sb::ToU(L"Value of field " + std::to_wstring(i + 1) + L" " + std::wstring(40, L'x')));
    ok = ok && items.AppendText(sb::ITEM_NOTES, std::u16string(15 * 1024, u'n'));  // 30 KiB
    // Taken after the last append, since the length covers only what has been written so far.
    r.dataLength = items.length();
    *bigCard = ok ? doc.SaveCard(r, data.data()) : 0;
    ok = ok && *bigCard != 0;
    // Closed before the move below, as Windows can refuse to rename a file that is still open.
    doc.Close();
  }
  // Replacing is needed because a wallet that FindBigCard turned down still lies at the final
  // path.
  return ok && MoveFileExW(work.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Handles what is queued, paints included, and returns as soon as the queue is empty; it never
// waits for a message.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// 1000.0 makes the division a floating-point one: 1,234,567 ticks at 10,000,000 per second give
// 123.4567 ms.
double Ms(const LARGE_INTEGER& a, const LARGE_INTEGER& b, const LARGE_INTEGER& freq) {
  return (b.QuadPart - a.QuadPart) * 1000.0 / freq.QuadPart;
}

// Works on a copy, so the caller's run order survives. An even count takes the upper middle value:
// 90, 100, 110, 120 gives 110. The list must not be empty, which the minimum of one run ensures.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  sb::AppContext context;  // the run the main window is made for
  // Without buffering, each line appears at once and survives a crash later in the run.
  setvbuf(stdout, nullptr, _IONBF, 0);
  int runs = argc > 1 ? _wtoi(argv[1]) : 5;
  if (runs < 1) runs = 1;
  HMODULE library = LoadLibraryW((Folder() + L"safebindermaxres.dll").c_str());
  if (!library) {
    fwprintf(stderr, L"card_window: safebindermaxres.dll not found\n");
    return 1;
  }
  sb::SetResourceInstanceForTesting(library);
  // The process id keeps two benches running at once from sharing settings.
  std::wstring key = L"SOFTWARE\\SafebinderMaxBench\\" + std::to_wstring(GetCurrentProcessId());
  sb::SetSettingsKeyForTesting(key.c_str());
  sb::SaveSettings(&context.settings);  // not a first run

  const std::wstring forms = Folder() + L"card_window_bench.ccd";
  if (!WriteForms(forms) || sb::LoadCustomForms(sb::ToU(forms)) != 1) {
    fwprintf(stderr, L"card_window: cannot load the bench form\n");
    return 1;
  }
  std::wstring wallet = Folder() + L"card_window_10000.wal";
  uint32_t big = 0;
  // The time covers the search for an existing wallet too, so with one in place it is the time of
  // that check.
  DWORD made = GetTickCount();
  if (!MakeLargeWallet(wallet, &big)) {
    fwprintf(stderr, L"card_window: cannot make the wallet\n");
    return 1;
  }
  wprintf(L"card_window: wallet made in %lu ms\n", GetTickCount() - made);

  sb::ShellExtensions parts;
  // The extensions and the card host go into the context before the main window is made from it.
  sb::AddCardWindowExtensions(&parts);
  context.extensions = parts;
  sb::InstallCardWindowHost(context);
  HWND main = sb::CreateMainWindow(GetModuleHandleW(nullptr), &context);
  if (!main) return 1;
  if (sb::OpenWallet(main, wallet.c_str(), L"bench") != 1) {
    fwprintf(stderr, L"card_window: cannot open the wallet\n");
    return 1;
  }
  Pump();
  wprintf(L"card_window: wallet open\n");
  HWND tree = sb::CategoryTreeOf(main);
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  std::vector<double> opens, stores;
  for (int run = 0; run < runs; ++run) {
    // Looked up before t0, so the search is not timed, and anew in each run, because storing the
    // card updates the tree.
    HTREEITEM item = sb::FindCardItem(tree, big);
    LARGE_INTEGER t0, t1, t2, t3;
    QueryPerformanceCounter(&t0);
    PostMessageW(main, sb::MSG_OPEN_CARD, big, reinterpret_cast<LPARAM>(item));
    Pump();
    HWND page = sb::FieldsPageHandle(context.cards);
    HWND list = page ? GetDlgItem(page, IDC_CARD_LIST) : nullptr;
    if (!list) {
      fwprintf(stderr, L"card_window: the card did not open\n");
      return 1;
    }
    // UpdateWindow paints at once what is still invalid, so t1 includes the drawing.
    UpdateWindow(sb::CardWindowHandle(context.cards));
    UpdateWindow(list);
    QueryPerformanceCounter(&t1);
    const int rows = ListView_GetItemCount(list);
    // This detail runs after t1 and before t2, so it adds to neither of the two timings.
    if (_wgetenv(L"SB_BENCH_DETAIL")) {
      LARGE_INTEGER a, b, c;
      QueryPerformanceCounter(&a);
      sb::LoadCard(context.cards.model, context.wallet, big);
      QueryPerformanceCounter(&b);
      sb::FillViewList(*sb::FieldsStateOf(page));
      UpdateWindow(list);
      QueryPerformanceCounter(&c);
      wprintf(L"card_window:   load %.1f ms, fill and draw %.1f ms\n", Ms(a, b, freq), Ms(b, c, freq));
    }

    // A change in edit mode, then OK until the card is stored and the tree updated.
    SendMessageW(page, WM_COMMAND, 40004, 0);
    Pump();
    std::wstring name = L"The big card " + std::to_wstring(run + 1);
    // The run number makes the name differ from the stored one each time, so OK has a real change
    // to store.
    ListView_SetItemText(list, 0, 1, &name[0]);
    QueryPerformanceCounter(&t2);
    PostMessageW(sb::CardWindowHandle(context.cards), WM_COMMAND, IDOK, 0);
    // The window handle turns null once the card is stored and the window closed. The limit of
    // 1000 rounds keeps a window that stays open from hanging the bench; the check below reports
    // it.
    for (int spin = 0; spin < 1000 && sb::CardWindowHandle(context.cards); ++spin) Pump();
    UpdateWindow(tree);
    QueryPerformanceCounter(&t3);
    const double open = Ms(t0, t1, freq), store = Ms(t2, t3, freq);
    wprintf(L"card_window: run %d: tap to viewer %.1f ms (%d rows), OK to stored %.1f ms\n", run + 1, open, rows,
            store);
    if (sb::CardWindowHandle(context.cards)) {
      fwprintf(stderr, L"card_window: the card window did not close\n");
      return 1;
    }
    opens.push_back(open);
    stores.push_back(store);
  }
  DestroyWindow(main);
  Pump();
  sb::StopActivityTimer(main);
  sb::UnloadCustomForms();
  sb::SetSettingsKeyForTesting(nullptr);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  const double open = Median(opens), store = Median(stores);
  wprintf(L"card_window: tap to viewer drawn %.1f ms, OK to card stored and tree updated %.1f ms "
          L"(medians of %d; target under 150 ms each; ratio %.2f and %.2f of the target)\n",
          open, store, runs, open / 150.0, store / 150.0);
  // 0 means both medians met the target and 3 that one was too slow; 1 is kept for runs that could
  // not be measured.
  return open < 150.0 && store < 150.0 ? 0 : 3;
}
