// BeamAnimation: the beam dialog's five frames, cycled by a worker thread
// every 200 ms while the run flag is set (frame 0 shows image 1021 ... frame
// 4 image 1017; each frame hides the other four). Stop clears the flag; the
// worker shows the rest frame (1017) within a frame and waits for the next
// start. Prepare (when the dialog is made) starts the worker idle, so that
// Start from a transfer's worker only wakes it; Start without Prepare starts
// it then. Neither Start nor Stop waits; Join (after the dialog has ended)
// ends the worker and waits for it.
//
// The worker shows and hides the images with ShowWindowAsync, so it never
// waits for the dialog's thread. Threads: Start, Stop from any thread.
#pragma once

#include <windows.h>

namespace sb {

void BeamAnimationPrepare(HWND dialog);
void BeamAnimationStart(HWND dialog);
void BeamAnimationStop();
void BeamAnimationJoin();
// The frame shown last (0 to 4), for tests.
int BeamAnimationFrame();

}  // namespace sb
