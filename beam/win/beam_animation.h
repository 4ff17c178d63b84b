// BeamAnimation: the beam dialog's five frames, cycled by a worker thread
// every 200 ms while the run flag is set (frame 0 shows image 1021 ... frame
// 4 image 1017; each frame hides the other four). Stop clears the flag; the
// worker shows the rest frame (1017) within a frame and ends. Neither call
// waits; Join (after the dialog has ended) waits for the worker.
//
// The worker shows and hides the images with ShowWindowAsync, so it never
// waits for the dialog's thread. Threads: Start, Stop from any thread.
#pragma once

#include <windows.h>

namespace sb {

void BeamAnimationStart(HWND dialog);
void BeamAnimationStop();
void BeamAnimationJoin();
// The frame shown last (0 to 4), for tests.
int BeamAnimationFrame();

}  // namespace sb
