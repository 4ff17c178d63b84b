// Pictures and the file picker under Wine (bench/media runs it):
// - the picker's walk of a device tree of 20,000 files against a bare walk of
//   the same tree, and the longest the interface waits while the picker
//   walks (a 10 ms timer's longest gap);
// - a 2 MiB JPEG decoded, against reading it;
// - the viewer's scrolling by one page when its rows do not fit: the row
//   slices copied from the cached picture, against composing the whole
//   window once;
// - the card window: a card with the 2 MiB JPEG behind 27 fields, from
//   loading it to the viewer drawn, and scrolling the viewer by one page,
//   each against the same card without its picture.
// Usage: media_bench.exe WORKDIR JPEG
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_context.h"
#include "cards/card_picture.h"
#include "cards/card_window.h"
#include "card_model/card_buffer.h"
#include "card_model/media/picture_image.h"
#include "dialogs/file_picker.h"
#include "dialogs/file_picker_ids.h"
#include "platform/picture_decoder.h"
#include "res/resource.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "ui/resources.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs f several times and returns the shortest time in ms, the run least disturbed by other work.
// What f leaves behind is that of its last run.
template <typename F>
double Best(int runs, F f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    f();
    best = std::min(best, Ms(Clock::now() - t));
  }
  return best;
}

// Makes folders x perFolder empty files, 200 x 100 = 20,000 for the picker. Failures are passed
// over, so a tree left by an earlier run is used again as it stands.
void MakeTree(const std::wstring& root, int folders, int perFolder) {
  const wchar_t* endings[] = {L".jpg", L".txt", L".wav", L".gif", L".png"};
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\My Documents").c_str(), nullptr);
  for (int d = 0; d < folders; ++d) {
    std::wstring dir = root + L"\\My Documents\\folder" + std::to_wstring(d);
    CreateDirectoryW(dir.c_str(), nullptr);
    for (int f = 0; f < perFolder; ++f) {
      // The ending moves on with both folder and file: folder 0 starts with .jpg, folder 1 with
      // .txt. With 100 files a folder, each ending comes 20 times in it.
      std::wstring name = dir + L"\\file" + std::to_wstring(f) + endings[(d + f) % 5];
      HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }
}

// Counts the files below dir, without the folders. Subfolder names are gathered first and walked
// after FindClose, so only one search is open at a time however deep the tree. A folder that
// cannot be opened counts 0.
size_t BareWalk(const std::wstring& dir) {
  size_t n = 0;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::wstring> sub;
  do {
    std::wstring name = fd.cFileName;
    // Following these two would walk the same folders without end.
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) sub.push_back(name);
    else ++n;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  for (auto& s : sub) n += BareWalk(dir + L"\\" + s);
  return n;
}

// The picker as the user meets it: the time until its list shows and the
// longest gap between ticks of a 10 ms timer meanwhile.
struct PickerRun {
  double listAfterMs = 0;
  double longestGapMs = 0;
  int rows = 0;
} g_run;
// A timer callback gets no pointer of the caller's, so BenchPicker and Tick share their state
// through these globals. Both run on one thread, so no lock is needed.
Clock::time_point g_start, g_lastTick;
bool g_done;

// Called from the message loop that runs inside PickFile. While the thread is busy no tick is
// dispatched, so the time between two ticks shows how long the interface stood still. Once the
// list is visible, it records the result and cancels the dialog.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  auto now = Clock::now();
  // The cancel is only posted, so more ticks may come before the dialog ends; they must not change
  // the result.
  if (g_done) return;
  // Taken before the search for the list, so the gap that ends with the list showing is counted
  // too.
  g_run.longestGapMs = std::max(g_run.longestGapMs, Ms(now - g_lastTick));
  g_lastTick = now;
  HWND dlg = nullptr;
  // PickFile does not hand out its window, so the dialog is looked for among this thread's windows
  // by the system's dialog class, #32770.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t cls[16];
        GetClassNameW(w, cls, 16);
        if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0) *reinterpret_cast<HWND*>(p) = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&dlg));
  if (!dlg) return;
  HWND list = GetDlgItem(dlg, IDC_FILE_PICKER_LIST);
  // Not there yet: the next tick looks again.
  if (!list || !IsWindowVisible(list)) return;
  g_done = true;
  g_run.listAfterMs = Ms(now - g_start);
  g_run.rows = ListView_GetItemCount(list);
  // Posted rather than sent, so this tick returns before the dialog closes. Without it PickFile
  // would wait for a user.
  PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
}

void BenchPicker(const std::wstring& work) {
  const std::wstring root = work + L"\\device";
  MakeTree(root, 200, 100);
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root.c_str());
  size_t found = 0, bare = 0;
  // Both walks keep the best of three, so the first pass over a cold file cache weighs on neither.
  const double walk = Best(3, [&] { found = sb::FindPickableFiles(sb::PickKind::Pictures).size(); });
  const double plain = Best(3, [&] { bare = BareWalk(root); });
  std::printf("picker walk of %zu files (%zu pictures listed): %.1f ms; bare walk %.1f ms; ratio %.2f\n", bare,
              found, walk, plain, walk / plain);

  // The dialog needs the resource library; without it only the walk's figures, printed above, are
  // given.
  HMODULE res = LoadLibraryW(L"safebindermaxres");
  if (!res) {
    std::printf("picker dialog: safebindermaxres.dll not found beside the bench\n");
    return;
  }
  sb::SetResourceInstanceForTesting(res);
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  wchar_t out[sb::kPickedPathChars] = L"";
  g_done = false;
  // Both clocks start together, so the first gap includes the time the dialog takes to open.
  g_start = g_lastTick = Clock::now();
  // With no window the id passed in is ignored; KillTimer needs the one returned here. The ticks
  // arrive through whatever message loop the thread runs, here the dialog's.
  UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
  sb::PickFile(nullptr, sb::PickKind::Pictures, out);
  KillTimer(nullptr, timer);
  std::printf("picker dialog: list of %d rows after %.1f ms; longest pause of the interface %.1f ms "
              "(ratio to the walk %.2f)\n",
              g_run.rows, g_run.listAfterMs, g_run.longestGapMs, g_run.longestGapMs / walk);
  sb::SetResourceInstanceForTesting(nullptr);
}

void BenchPicture(const std::string& jpegPath) {
  std::ifstream f(jpegPath, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (jpeg.empty()) {
    std::printf("no JPEG at %s\n", jpegPath.c_str());
    return;
  }
  HBITMAP bitmap = nullptr;
  // Each run deletes the bitmap of the one before, so a single one is left, which the scrolling
  // below draws from.
  const double decode = Best(3, [&] {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    sb::DecodePictureBytes(jpeg.data(), jpeg.size(), 10000, 10000, &bitmap);
  });
  // The file was read just above, so this mostly times the file cache and the copying.
  const double read = Best(3, [&] {
    std::ifstream g(jpegPath, std::ios::binary);
    std::vector<uint8_t> again((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
  });
  DIBSECTION ds = {};
  if (!bitmap || !GetObjectW(bitmap, sizeof(ds), &ds)) {
    std::printf("the JPEG did not decode\n");
    return;
  }
  std::printf("decode of a %zu-byte JPEG (%ld x %ld): %.1f ms; reading it %.2f ms; ratio %.0f\n", jpeg.size(),
              ds.dsBm.bmWidth, ds.dsBm.bmHeight, decode, read, decode / read);

  // The viewer's window 240 x 268 over a content of 40 rows of 18 pixels.
  const int W = 240, H = 268, rowH = 18, rows = 40, T = rows * rowH;
  // Points at the bitmap's own pixels without copying them, so the bitmap must stay until the last
  // use of pic.
  sb::PixelView pic{ds.dsBm.bmWidth, ds.dsBm.bmHeight, static_cast<const uint32_t*>(ds.dsBm.bmBits)};
  sb::PictureImageCache cache;
  HDC screen = GetDC(nullptr);
  HDC window = CreateCompatibleDC(screen);
  HBITMAP windowBits = CreateCompatibleBitmap(screen, W, H);
  SelectObject(window, windowBits);
  HDC source = CreateCompatibleDC(screen);
  SelectObject(source, bitmap);  // the plain image is the picture itself
  // Centred slices come straight from the picture; tiled ones need an image composed first, as
  // wide as the window and as high as the whole content (240 x 720).
  for (int position : {5, sb::kPictureTiled}) {
    const int pw = position == sb::kPictureTiled ? W : pic.width;
    const int ph = position == sb::kPictureTiled ? T : pic.height;
    HBITMAP tiled = nullptr;
    if (position == sb::kPictureTiled) {
      const sb::PixelView img = cache.Image(pic, position, W, std::max(T, H), false, 0xFFFFFF);
      BITMAPINFO bi = {};
      bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
      bi.bmiHeader.biWidth = img.width;
      // A negative height makes the bitmap top-down, so the first row of img.px lands at the top.
      bi.bmiHeader.biHeight = -img.height;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      tiled = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      // Pixels of 32 bits leave no padding at the row ends, so one copy takes the whole image.
      memcpy(bits, img.px, static_cast<size_t>(img.width) * img.height * 4);
      SelectObject(source, tiled);
    }
    // 268 / 18 gives 14 whole rows; the 16 pixels left over are not drawn.
    const int pagesRows = H / rowH;
    long copied = 0;
    // Pages start at rows 0 and 14; a third from 28 would need 42 of the 40 rows. So a run draws
    // two pages, and the time is divided by 40 / 14 = 2.
    const double page = Best(5, [&] {
      // One page down: every row of the new page draws its slice.
      for (int first = 0; first + pagesRows <= rows; first += pagesRows) {
        for (int r = first; r < first + pagesRows; ++r) {
          // The slice is asked for at the row's place in the content but drawn at its place in the
          // window: row 20 on the page from row 14 lies at 360 in the content and at 108 in the
          // window, plus dstTop. Rows the picture does not reach copy nothing.
          sb::RowSlice s = sb::PictureRowSlice(position, W, T, pw, ph, r * rowH, rowH);
          if (s.visible &&
              BitBlt(window, s.x, (r - first) * rowH + s.dstTop, s.width, s.lines, source, 0, s.srcTop, SRCCOPY))
            copied += static_cast<long>(s.width) * s.lines;
        }
      }
    }) / (rows / pagesRows);
    sb::PictureImageCache fresh;
    const double whole = Best(3, [&] {
      // Emptied before each run, so that an image kept from the last one cannot stand in for
      // composing.
      fresh.Reset();
      fresh.Image(pic, position, W, H, true, 0xFFFFFF);
    });
    std::printf("viewer scroll by one page, picture %s: %.3f ms a page of slice copies, %ld pixels copied in "
                "all runs (target under 30 ms); composing the whole window %.3f ms; ratio %.2f\n",
                position == 5 ? "centred" : "tiled", page, copied, whole, page / whole);
    // A bitmap still selected into a device context cannot be deleted, so the picture goes back in
    // first.
    SelectObject(source, bitmap);
    if (tiled) DeleteObject(tiled);
  }
  // The contexts go before the bitmaps selected into them, for the same reason.
  DeleteDC(source);
  DeleteDC(window);
  DeleteObject(windowBits);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
}

// Handles the messages waiting now and returns when there are none, without blocking for more.
void PumpAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Type 537 has 27 fields: the rows do not fit the viewer, so the picture
// is drawn in slices.
bool LoadBenchCard(sb::CardModelState& model, const std::vector<uint8_t>& jpeg) {
  sb::CardRecord rec;
  rec.id = 0xC100;
  rec.categoryId = 0xC001;
  rec.cardTypeKey = 537;
  rec.cardBackColour = 0xFFFFFF;
  rec.name[0] = u'P';
  // The picture's size plus 64 KiB of room for the texts and what the field buffer adds to them.
  std::vector<uint8_t> bytes(jpeg.size() + 64 * 1024);
  sb::FieldBuffer items;
  items.AttachForWriting(bytes.data(), static_cast<uint32_t>(bytes.size()));
  bool ok = true;
  // After a failed append, ok skips the rest. The fields get the ids 538 to 564.
  for (uint32_t i = 0; i < 27; ++i) ok = ok && items.AppendText(538 + i, u"a value of the field");
  // An empty jpeg makes the same card without a picture, which the comparison uses as its
  // baseline.
  if (!jpeg.empty()) {
    rec.picturePosition = 5;
    ok = ok && items.AppendText(sb::ITEM_PICTURE_NAME, u"photo.jpg") &&
         items.AppendInteger(sb::ITEM_PICTURE_FORMAT, sb::PICTURE_JPEG) &&
         items.AppendBytes(sb::ITEM_PICTURE, jpeg.data(), static_cast<uint32_t>(jpeg.size()));
  }
  // Passes the length written, not the size of the larger buffer.
  return ok && sb::LoadCardFrom(model, rec, bytes.data(), items.length()) == sb::CardLoadResult::Loaded;
}

// Medians over the runs of TimeCardWindow, in ms.
struct WindowTimes {
  double openMs = 0;
  double pageMs = 0;
};

// Opens the card five times, scrolls it and keeps the medians. The jpeg is taken by value because
// its bytes are changed between runs. Returns false as soon as a card, its window or its list is
// missing, and then leaves *out alone.
bool TimeCardWindow(sb::CardContext& cards, HWND owner, std::vector<uint8_t> jpeg, WindowTimes* out) {
  std::vector<double> opens, pages;
  for (int run = 0; run < 5; ++run) {
    sb::EmptyPicture(cards.model);
    // Another photo each time (one byte before its end changes), so every
    // opening decodes anew.
    if (jpeg.size() > 16) jpeg[jpeg.size() - 8] ^= static_cast<uint8_t>(run + 1);
    const auto t0 = Clock::now();
    if (!LoadBenchCard(cards.model, jpeg)) return false;
    sb::ShowCardWindow(cards, owner, false);
    HWND sheet = sb::CardWindowHandle(cards);
    if (!sheet) return false;
    // Lets the messages queued by the opening run before the page and its list are looked up.
    PumpAll();
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    HWND list = page ? GetDlgItem(page, IDC_CARD_LIST) : nullptr;
    if (!list) return false;
    // Paints at once, so the opening time includes the drawing.
    UpdateWindow(list);
    opens.push_back(Ms(Clock::now() - t0));
    // Asked once, after the opening time is stored, so it does not lengthen it. An answer within 5
    // ms is taken to mean that the picture had been decoded already.
    if (run == 0 && !jpeg.empty()) {
      const auto p0 = Clock::now();
      int w = 0, h = 0;
      sb::PictureBitmap(cards, &w, &h);
      std::printf("(viewer shown %d; the %d x %d picture was %s when it was drawn)\n",
                  IsWindowVisible(list) ? 1 : 0, w, h, Ms(Clock::now() - p0) < 5 ? "decoded" : "not yet decoded");
    }
    // The client area starts at 0, so c.bottom is its height: one page.
    RECT c;
    GetClientRect(list, &c);
    // Down one page at a time to the end and back up, each drawn at once.
    int steps = 0;
    const auto s0 = Clock::now();
    // Three pages down and three up make 6 steps, and the stored time is their mean. UpdateWindow
    // after each step keeps several scrolls from merging into one paint.
    for (int dir : {1, -1}) {
      for (int i = 0; i < 3; ++i) {
        ListView_Scroll(list, 0, dir * c.bottom);
        UpdateWindow(list);
        ++steps;
      }
    }
    pages.push_back(Ms(Clock::now() - s0) / steps);
    // The next run must open a new window, so this one and its remaining messages are cleared
    // first.
    sb::DestroyCardWindow(cards);
    PumpAll();
  }
  std::sort(opens.begin(), opens.end());
  std::sort(pages.begin(), pages.end());
  // Of five sorted times the one at index 2 is the median, so one slow run does not move it.
  out->openMs = opens[opens.size() / 2];
  out->pageMs = pages[pages.size() / 2];
  return true;
}

void BenchCardWindow(const std::string& jpegPath) {
  std::ifstream f(jpegPath, std::ios::binary);
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  HMODULE res = LoadLibraryW(L"safebindermaxres");
  if (jpeg.empty() || !res) {
    std::printf("card window: no JPEG or no resource library\n");
    return;
  }
  sb::SetResourceInstanceForTesting(res);
  // Registers the tab and date classes as well as the list's, before the card window is made.
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_DATE_CLASSES};
  InitCommonControlsEx(&icc);
  auto cards = std::make_unique<sb::CardContext>();  // the run's card side, with no shell behind it
  // Never shown; it only serves as the owner of the card windows.
  HWND owner = CreateWindowW(L"STATIC", L"owner", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  WindowTimes with, without;
  // Both series share one context and owner, so only the picture differs. If the first fails, the
  // second is not run.
  if (!TimeCardWindow(*cards, owner, jpeg, &with) || !TimeCardWindow(*cards, owner, {}, &without)) {
    std::printf("card window: could not open the card\n");
  } else {
    std::printf("card window, 2 MiB JPEG behind 27 fields: open to viewer drawn %.1f ms (without the picture "
                "%.1f ms, ratio %.2f); scrolling by one page %.2f ms (without %.2f ms, ratio %.2f; target under "
                "30 ms)\n",
                with.openMs, without.openMs, with.openMs / without.openMs, with.pageMs, without.pageMs,
                with.pageMs / without.pageMs);
  }
  sb::EmptyPicture(cards->model);
  DestroyWindow(owner);
  sb::SetResourceInstanceForTesting(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: media_bench WORKDIR JPEG\n");
    return 2;
  }
  std::string work = argv[1];
  // Widens byte by byte, so WORKDIR has to be plain ASCII.
  BenchPicker(std::wstring(work.begin(), work.end()));
  // A part that cannot run prints why and returns; the next still runs and the exit code stays 0.
  BenchPicture(argv[2]);
  BenchCardWindow(argv[2]);
  return 0;
}
