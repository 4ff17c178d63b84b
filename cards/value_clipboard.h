// One value of the card viewer on the clipboard ("Copy value"), taken away
// again after a while.
//
// CopiedValue::Copy puts the text on the clipboard, marked for clipboard
// monitors, the history and the cloud clipboard to leave alone, and starts a
// timer of `seconds` (0: none) after which the clipboard is emptied, but
// only while it still holds this copy (its sequence number is the one the
// copy left): anything copied since, here or by another program, stays.
// Clear does the same at once; the shell calls it at exit. A second copy
// replaces the first and its timer. The card clipboard
// (store_win32/clipboard.h) is a separate thing and is not touched.
//
// The card screens' context owns one, so a copy outlives the card window
// that made it; its timer runs on a message-only window of its own, made at
// the first timed copy and destroyed with it (which stops the timer).
//
// Results: false when the clipboard could not be opened or set (nothing is
// left half-made). Threads: the user-interface thread only (the timer
// arrives through its message loop).
#pragma once

#include <windows.h>

#include "platform/owners.h"

namespace sb {

constexpr unsigned kDefaultCopiedValueSeconds = 30;

class CopiedValue {
 public:
  CopiedValue() = default;
  CopiedValue(const CopiedValue&) = delete;  // its timer window points at it
  CopiedValue& operator=(const CopiedValue&) = delete;

  bool Copy(HWND owner, const wchar_t* text, unsigned seconds);
  void Clear();
  // Whether a copied value is still waiting to be cleared.
  bool Pending() const { return pending_; }

 private:
  static void CALLBACK OnTimer(HWND window, UINT, UINT_PTR, DWORD);
  bool StartTimer(unsigned seconds);
  void StopTimer();

  WindowOwner timerWindow_;
  bool timing_ = false;
  DWORD sequence_ = 0;  // the clipboard's sequence number right after the copy
  bool pending_ = false;
};

}  // namespace sb
