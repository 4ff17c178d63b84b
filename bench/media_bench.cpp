// Pictures and the file picker under Wine (bench/media runs it):
// - the picker's walk of a device tree of 20,000 files against a bare walk of
//   the same tree, and the longest the interface waits while the picker
//   walks (a 10 ms timer's longest gap);
// - a 2 MiB JPEG decoded, against reading it;
// - the viewer's scrolling by one page when its rows do not fit: the row
//   slices copied from the cached picture, against composing the whole
//   window once.
// Usage: media_bench.exe WORKDIR JPEG
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cards/model/media/picture_image.h"
#include "dialogs/file_picker.h"
#include "dialogs/file_picker_ids.h"
#include "platform/picture_decoder.h"
#include "res/resource.h"
#include "ui/resources.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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

void MakeTree(const std::wstring& root, int folders, int perFolder) {
  const wchar_t* endings[] = {L".jpg", L".txt", L".wav", L".gif", L".png"};
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\My Documents").c_str(), nullptr);
  for (int d = 0; d < folders; ++d) {
    std::wstring dir = root + L"\\My Documents\\folder" + std::to_wstring(d);
    CreateDirectoryW(dir.c_str(), nullptr);
    for (int f = 0; f < perFolder; ++f) {
      std::wstring name = dir + L"\\file" + std::to_wstring(f) + endings[(d + f) % 5];
      HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }
}

size_t BareWalk(const std::wstring& dir) {
  size_t n = 0;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::wstring> sub;
  do {
    std::wstring name = fd.cFileName;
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
Clock::time_point g_start, g_lastTick;
bool g_done;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  auto now = Clock::now();
  if (g_done) return;
  g_run.longestGapMs = std::max(g_run.longestGapMs, Ms(now - g_lastTick));
  g_lastTick = now;
  HWND dlg = nullptr;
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
  if (!list || !IsWindowVisible(list)) return;
  g_done = true;
  g_run.listAfterMs = Ms(now - g_start);
  g_run.rows = ListView_GetItemCount(list);
  PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
}

void BenchPicker(const std::wstring& work) {
  const std::wstring root = work + L"\\device";
  MakeTree(root, 200, 100);
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root.c_str());
  size_t found = 0, bare = 0;
  const double walk = Best(3, [&] { found = sb::FindPickableFiles(sb::PickKind::Pictures).size(); });
  const double plain = Best(3, [&] { bare = BareWalk(root); });
  std::printf("picker walk of %zu files (%zu pictures listed): %.1f ms; bare walk %.1f ms; ratio %.2f\n", bare,
              found, walk, plain, walk / plain);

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
  g_start = g_lastTick = Clock::now();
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
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (jpeg.empty()) {
    std::printf("no JPEG at %s\n", jpegPath.c_str());
    return;
  }
  HBITMAP bitmap = nullptr;
  const double decode = Best(3, [&] {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    sb::DecodePictureBytes(jpeg.data(), jpeg.size(), 10000, 10000, &bitmap);
  });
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
  sb::PixelView pic{ds.dsBm.bmWidth, ds.dsBm.bmHeight, static_cast<const uint32_t*>(ds.dsBm.bmBits)};
  sb::PictureImageCache cache;
  HDC screen = GetDC(nullptr);
  HDC window = CreateCompatibleDC(screen);
  HBITMAP windowBits = CreateCompatibleBitmap(screen, W, H);
  SelectObject(window, windowBits);
  HDC source = CreateCompatibleDC(screen);
  SelectObject(source, bitmap);  // the plain image is the picture itself
  for (int position : {5, sb::kPictureTiled}) {
    const int pw = position == sb::kPictureTiled ? W : pic.width;
    const int ph = position == sb::kPictureTiled ? T : pic.height;
    HBITMAP tiled = nullptr;
    if (position == sb::kPictureTiled) {
      const sb::Pixels* img = cache.Image(pic, position, W, std::max(T, H), false, 0xFFFFFF);
      BITMAPINFO bi = {};
      bi.bmiHeader = {sizeof(bi.bmiHeader), img->width, -img->height, 1, 32, BI_RGB};
      void* bits = nullptr;
      tiled = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      memcpy(bits, img->px.data(), img->px.size() * 4);
      SelectObject(source, tiled);
    }
    const int pagesRows = H / rowH;
    long copied = 0;
    const double page = Best(5, [&] {
      // One page down: every row of the new page draws its slice.
      for (int first = 0; first + pagesRows <= rows; first += pagesRows) {
        for (int r = first; r < first + pagesRows; ++r) {
          sb::RowSlice s = sb::PictureRowSlice(position, W, T, pw, ph, r * rowH, rowH);
          if (s.visible &&
              BitBlt(window, s.x, (r - first) * rowH + s.dstTop, s.width, s.lines, source, 0, s.srcTop, SRCCOPY))
            copied += static_cast<long>(s.width) * s.lines;
        }
      }
    }) / (rows / pagesRows);
    sb::PictureImageCache fresh;
    const double whole = Best(3, [&] {
      fresh.Reset();
      fresh.Image(pic, position, W, H, true, 0xFFFFFF);
    });
    std::printf("viewer scroll by one page, picture %s: %.3f ms a page of slice copies, %ld pixels copied in "
                "all runs (target under 30 ms); composing the whole window %.3f ms; ratio %.2f\n",
                position == 5 ? "centred" : "tiled", page, copied, whole, page / whole);
    SelectObject(source, bitmap);
    if (tiled) DeleteObject(tiled);
  }
  DeleteDC(source);
  DeleteDC(window);
  DeleteObject(windowBits);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: media_bench WORKDIR JPEG\n");
    return 2;
  }
  std::string work = argv[1];
  BenchPicker(std::wstring(work.begin(), work.end()));
  BenchPicture(argv[2]);
  return 0;
}
