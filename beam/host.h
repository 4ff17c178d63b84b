// BeamHost: what a transfer shows and how its events travel. The program's
// beam dialog implements it with MSG_BEAM_EVENT notifications and shows the
// lines and the progress on its frame timer (beam_win32/beam_dialog.h); the
// command line by a queue that its main thread drains (beam/event_queue.h).
//
// Threads: PostEvent, PostProgress, the line setters and Animation are called
// from the workers and from the thread that handles events, and must not wait
// for that thread (a worker may be joined by it). NoSpace is called from the
// receiving worker and may wait for the user; the refusal goes out after it
// returns.
#pragma once

#include <cstdint>

namespace sb {

class BeamHost {
 public:
  virtual ~BeamHost() = default;
  // Hands an event to the thread that owns the transfer, which then calls
  // the transfer's HandleEvent with it.
  virtual void PostEvent(int code, uint32_t value) = 0;
  // kind 1: the content starts, value = file size; kind 2: value = bytes so far.
  virtual void PostProgress(int kind, uint32_t value) = 0;
  // Status line 1 or 2: a resource string by number.
  virtual void SetLine(int line, int stringId) = 0;
  // Status line 1 or 2: a text of its own (" " or empty).
  virtual void SetLineText(int line, const char16_t* text) = 0;
  // Status line 2: the size line (a string used as a format with the size).
  virtual void SetLineSize(int line, int stringId, uint32_t size) = 0;
  // Status line 1: the coded failure text for an event code.
  virtual void SetCodedFailure(int code) = 0;
  // The lines set so far show now, not at the next frame (the outcome).
  virtual void ShowLines() {}
  virtual void Animation(bool run) = 0;
  // true: the information beep; false: the exclamation beep.
  virtual void Beep(bool information) = 0;
  // The receiver has no room for `size` bytes (before the refusal goes out).
  virtual void NoSpace(uint32_t /*size*/) {}
  // The receiving transfer ends its dialog itself (a verified file).
  virtual void EndTransfer(int /*result*/) {}
};

}  // namespace sb
