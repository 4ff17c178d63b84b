#include "beam_win32/beam_animation.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "beam_win32/beam_ids.h"

namespace sb {
namespace {

const int kFrameImages[5] = {IDC_BEAM_FRAME_0, IDC_BEAM_FRAME_1, IDC_BEAM_FRAME_2, IDC_BEAM_FRAME_3,
                             IDC_BEAM_FRAME_4};
constexpr int kRestFrame = 4;

std::mutex g_mutex;
std::thread g_worker;
HWND g_dialog = nullptr;       // the dialog the worker draws on
HANDLE g_wake = nullptr;       // auto-reset: a start, or the end
std::atomic<bool> g_run{false};
std::atomic<bool> g_quit{false};
std::atomic<int> g_frame{kRestFrame};

// Only the image shown and the one to show change: the other three are
// hidden already, and each change is a message to the dialog's thread.
void ShowFrame(HWND dialog, int frame) {
  const int shown = g_frame.load();
  if (frame == shown) return;
  if (HWND image = GetDlgItem(dialog, kFrameImages[frame])) ShowWindowAsync(image, SW_SHOWNA);
  if (HWND image = GetDlgItem(dialog, kFrameImages[shown])) ShowWindowAsync(image, SW_HIDE);
  g_frame.store(frame);
}

// Cycles the frames while the run flag is set, shows the rest frame when it
// is cleared, and waits for the next start until the dialog ends.
void Animate(HWND dialog, HANDLE wake) {
  while (!g_quit.load()) {
    if (!g_run.load()) {
      WaitForSingleObject(wake, 1000);
      continue;
    }
    // A search that ends within a glance shows no frame: a frame shown and
    // taken back at once is never seen, and costs the dialog's thread two
    // redraws while the transfer goes on.
    for (int t = 0; t < 5 && g_run.load(); ++t) Sleep(10);
    int frame = 0;
    while (g_run.load() && !g_quit.load()) {
      ShowFrame(dialog, frame);
      for (int t = 0; t < 4 && g_run.load(); ++t) Sleep(50);
      frame = (frame + 1) % 5;
    }
    ShowFrame(dialog, kRestFrame);
  }
}

void StartWorker(HWND dialog) {
  g_dialog = dialog;
  g_frame.store(kRestFrame);  // as the dialog starts
  g_quit.store(false);
  if (!g_wake) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  try {
    g_worker = std::thread(Animate, dialog, g_wake);
  } catch (...) {
    g_dialog = nullptr;
    g_run.store(false);
  }
}

}  // namespace

void BeamAnimationPrepare(HWND dialog) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_worker.joinable()) return;
  StartWorker(dialog);
}

void BeamAnimationStart(HWND dialog) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_run.load() && g_worker.joinable()) return;
  g_run.store(true);
  if (g_worker.joinable() && g_dialog == dialog) {
    if (g_wake) SetEvent(g_wake);
    return;
  }
  if (g_worker.joinable()) {
    g_quit.store(true);
    if (g_wake) SetEvent(g_wake);
    g_worker.join();
  }
  StartWorker(dialog);
}

void BeamAnimationStop() { g_run.store(false); }

void BeamAnimationJoin() {
  g_run.store(false);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_quit.store(true);
  if (g_wake) SetEvent(g_wake);
  if (g_worker.joinable()) g_worker.join();
  g_dialog = nullptr;
}

int BeamAnimationFrame() { return g_frame.load(); }

}  // namespace sb
