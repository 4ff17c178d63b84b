// Watching beam dialogs in the UI tests: the dialog among a thread's
// windows, a message box of any thread of the process, and a Watcher that
// reads a dialog's lines every 40 ms and taps Cancel when told.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "beam_win32/beam_ids.h"
#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace beamtest {

// The beam dialog among a thread's windows.
inline HWND BeamDialogOf(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM p) -> BOOL {
        if (IsWindowVisible(w) && GetDlgItem(w, IDC_BEAM_LINE1) && GetDlgItem(w, IDC_BEAM_PROGRESS)) {
          *reinterpret_cast<HWND*>(p) = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A message box of this process (any thread) whose caption is `caption`.
inline HWND ProcessBoxWithCaption(const std::wstring& caption) {
  struct Find {
    std::wstring caption;
    HWND found = nullptr;
  } f{caption};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        Find* f = reinterpret_cast<Find*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(w) && uitest::TextOf(w) == f->caption) {
          f->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// What a watcher saw of one dialog.
struct Seen {
  std::wstring line1, line2;
  std::wstring button;  // the Cancel button's text
  bool progressShown = false;
  int progressMax = 0, progressPos = 0;
  int frame = -1;  // the animation frame whose image shows (0 to 4)
  std::vector<int> frames;  // every distinct frame in turn
  std::vector<std::wstring> lines1;  // every distinct line 1
};

// Watches the beam dialog of `thread` every 40 ms; `done(dialog, seen)`
// decides when the watcher taps Cancel.
class Watcher {
 public:
  using Done = std::function<bool(HWND, const Seen&)>;
  Watcher(DWORD thread, Done done, UINT intervalMs = 40) : thread_(thread), done_(std::move(done)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, intervalMs, &Watcher::Tick);
  }
  ~Watcher() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  const Seen& seen() const { return seen_; }
  bool Cancelled() const { return cancelled_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Watcher* w = current_;
    // A check may pump messages (a screenshot): no second check inside it.
    if (!w || w->cancelled_ || w->busy_) return;
    w->busy_ = true;
    struct Done {
      Watcher* w;
      ~Done() { w->busy_ = false; }
    } done{w};
    HWND d = BeamDialogOf(w->thread_);
    if (!d) return;
    w->Look(d);
    if (w->done_(d, w->seen_) || GetTickCount() - w->start_ > 60000) {
      w->cancelled_ = true;
      PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    }
  }
  void Look(HWND d) {
    seen_.line1 = uitest::ControlText(d, IDC_BEAM_LINE1);
    seen_.line2 = uitest::ControlText(d, IDC_BEAM_LINE2);
    seen_.button = uitest::ControlText(d, IDCANCEL);
    if (seen_.lines1.empty() || seen_.lines1.back() != seen_.line1) seen_.lines1.push_back(seen_.line1);
    HWND bar = GetDlgItem(d, IDC_BEAM_PROGRESS);
    seen_.progressShown = IsWindowVisible(bar) != FALSE;
    seen_.progressMax = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    seen_.progressPos = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
    const int images[5] = {IDC_BEAM_FRAME_0, IDC_BEAM_FRAME_1, IDC_BEAM_FRAME_2, IDC_BEAM_FRAME_3, IDC_BEAM_FRAME_4};
    seen_.frame = -1;
    for (int i = 0; i < 5; ++i)
      if (IsWindowVisible(GetDlgItem(d, images[i]))) seen_.frame = seen_.frame == -1 ? i : -2;
    if (seen_.frames.empty() || seen_.frames.back() != seen_.frame) seen_.frames.push_back(seen_.frame);
  }
  static inline thread_local Watcher* current_ = nullptr;
  DWORD thread_;
  Done done_;
  Seen seen_;
  UINT_PTR timer_ = 0;
  DWORD start_ = GetTickCount();
  bool cancelled_ = false;
  bool busy_ = false;
};

}  // namespace beamtest
}  // namespace sb
