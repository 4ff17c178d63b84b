/*
 * Picks which of five images is visible from the time since a run began, not from a count of
 * ticks, so late ticks never slow the cycle. Attach must come first: it finds the windows Tick
 * switches.
 */
#include "beam_win32/beam_animation.h"

#include "beam_win32/beam_ids.h"

namespace sb {
namespace {

constexpr int kFrameImages[5] = {IDC_BEAM_FRAME_0, IDC_BEAM_FRAME_1, IDC_BEAM_FRAME_2, IDC_BEAM_FRAME_3,
                                 IDC_BEAM_FRAME_4};
constexpr DWORD kFirstFrameMs = 50;
constexpr DWORD kFrameMs = 200;

}  // namespace

void BeamAnimation::Attach(HWND dialog) {
  for (int i = 0; i < 5; ++i) {
    images_[i] = GetDlgItem(dialog, kFrameImages[i]);
    ShowWindow(images_[i], i == kRestFrame ? SW_SHOW : SW_HIDE);
  }
  frame_ = kRestFrame;
  running_ = false;
}

void BeamAnimation::Tick(bool run, DWORD now) {
  if (!run) {
    running_ = false;
    Show(kRestFrame);
    return;
  }
  if (!running_) {
    running_ = true;
    since_ = now;
  }
  // Unsigned subtraction stays right when the millisecond count wraps.
  const DWORD elapsed = now - since_;
  if (elapsed < kFirstFrameMs) return;
  // At 50 ms this gives frame 0, at 250 ms frame 1, at 1050 ms frame 0 again.
  Show(static_cast<int>(((elapsed - kFirstFrameMs) / kFrameMs) % 5));
}

// Only the image shown and the one to show change: the other three are
// hidden already.
void BeamAnimation::Show(int frame) {
  if (frame == frame_) return;
  if (images_[frame]) ShowWindow(images_[frame], SW_SHOWNA);
  if (images_[frame_]) ShowWindow(images_[frame_], SW_HIDE);
  frame_ = frame;
}

}  // namespace sb
