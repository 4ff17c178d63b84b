/*
 * Cycles five images in a dialog from a worker thread; stopping only clears a flag, while joining
 * also waits for the thread to end.
 */
#include "beam/win/beam_animation.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "beam/win/beam_ids.h"

namespace sb {
namespace {

const int kFrameImages[5] = {IDC_BEAM_FRAME_0, IDC_BEAM_FRAME_1, IDC_BEAM_FRAME_2, IDC_BEAM_FRAME_3,
                             IDC_BEAM_FRAME_4};

std::mutex g_mutex;
std::thread g_worker;
std::atomic<bool> g_run{false};
std::atomic<int> g_frame{4};

void ShowFrame(HWND dialog, int frame) {
  // ShowWindowAsync does not wait for the dialog's thread, which may itself be blocked joining
  // this worker.
  for (int i = 0; i < 5; ++i)
    if (HWND image = GetDlgItem(dialog, kFrameImages[i])) ShowWindowAsync(image, i == frame ? SW_SHOWNA : SW_HIDE);
  g_frame.store(frame);
}

void Animate(HWND dialog) {
  int frame = 0;
  while (g_run.load()) {
    ShowFrame(dialog, frame);
    // Four 50 ms sleeps make a 200 ms frame, yet a stop is noticed after about 50 ms.
    for (int t = 0; t < 4 && g_run.load(); ++t) Sleep(50);
    frame = (frame + 1) % 5;
  }
  ShowFrame(dialog, 4);
}

}  // namespace

void BeamAnimationStart(HWND dialog) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_run.load()) return;
  // A worker told to stop ends within one frame.
  if (g_worker.joinable()) g_worker.join();
  // Set only after the join, or the old worker could see true again and keep running.
  g_run.store(true);
  try {
    g_worker = std::thread(Animate, dialog);
  } catch (...) {
    // Cleared so that a later start can try again.
    g_run.store(false);
  }
}

void BeamAnimationStop() { g_run.store(false); }

void BeamAnimationJoin() {
  g_run.store(false);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_worker.joinable()) g_worker.join();
}

int BeamAnimationFrame() { return g_frame.load(); }

}  // namespace sb
