// BeamAnimation: the beam dialog's five frames (frame 0 shows image 1021 ...
// frame 4 image 1017, the rest frame; each frame hides the other four),
// driven by the dialog's own frame timer. While the workers want it running
// the frames cycle every 200 ms, after a first 50 ms in which nothing
// changes: a search that ends within a glance shows no frame. When they stop
// it, the rest frame shows at the next tick.
//
// Ownership: the dialog's state holds it; it keeps the image handles, which
// the dialog owns. Threads: the dialog's thread only.
#pragma once

#include <windows.h>

namespace sb {

class BeamAnimation {
 public:
  static constexpr int kRestFrame = 4;

  // Finds the five images of `dialog` and shows the rest frame.
  void Attach(HWND dialog);
  // One tick of the frame timer: `run` is what the workers last asked for,
  // `now` a millisecond count (GetTickCount).
  void Tick(bool run, DWORD now);
  int Frame() const { return frame_; }

 private:
  void Show(int frame);
  HWND images_[5] = {};
  int frame_ = kRestFrame;
  bool running_ = false;
  DWORD since_ = 0;  // when the current run started
};

}  // namespace sb
