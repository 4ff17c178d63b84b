// The beam dialog (template 106), shared by sending and receiving: title
// line, two status lines, progress bar, five animation images, Cancel.
//
// RunBeamDialog runs it modally for one role. The role's workers reach the
// dialog only through its BeamHost (WinBeamHost): events go as
// MSG_BEAM_EVENT notifications (taken before posted messages), progress is
// posted as MSG_BEAM_PROGRESS; a status line set from a worker is kept here
// and the dialog is told with MSG_BEAM_LINE, one message at a time for any
// number of changes, so no worker ever waits for the dialog's thread.
//
// Ownership: the caller owns the role and the host, which outlive the call.
// Threads: the user-interface thread runs the dialog.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "beam/host.h"

namespace sb {

// One role of a transfer, as the dialog drives it.
class BeamRole {
 public:
  virtual ~BeamRole() = default;
  virtual int TitleId() const = 0;     // 8024 sending, 8023 receiving
  virtual int StartEvent() const = 0;  // 3001 sending, 2001 receiving
  virtual const wchar_t* BlankLine() const = 0;  // "" sending, " " receiving
  // The event; true while the transfer goes on.
  virtual bool HandleEvent(int code, uint32_t value) = 0;
  // The outcome after an event ended the transfer.
  virtual void Finish() = 0;
  // Cancel: stop (and for a receiver delete what arrived).
  virtual void Cancel() = 0;
  virtual bool Over() const = 0;
};

class WinBeamHost : public BeamHost {
 public:
  void PostEvent(int code, uint32_t value) override;
  void PostProgress(int kind, uint32_t value) override;
  void SetLine(int line, int stringId) override;
  void SetLineText(int line, const char16_t* text) override;
  void SetLineSize(int line, int stringId, uint32_t size) override;
  void SetCodedFailure(int code) override;
  void Animation(bool run) override;
  void Beep(bool information) override;
  void NoSpace(uint32_t size) override;
  void EndTransfer(int result) override;

  void Attach(HWND dialog, DWORD uiThread);
  // The dialog has taken the lines, or the progress, posted last: the next
  // change is posted again.
  void LinesShown();
  void ProgressShown();
  void Detach();
  // The text a worker last gave line 1 or 2.
  std::wstring LineText(int line);

 private:
  void Set(int line, const std::wstring& text);
  std::atomic<HWND> dialog_{nullptr};
  DWORD uiThread_ = 0;
  // The bar is moved only by steps it can show: a message for every
  // 2048-byte piece costs the worker a system call each time and keeps the
  // dialog's thread repainting the bar while the outcome waits behind it in
  // the queue. Likewise one line message at a time.
  static constexpr std::chrono::milliseconds kProgressInterval{15};
  std::atomic<uint32_t> progressSize_{0}, progressShown_{0};
  std::atomic<bool> progressPending_{false}, linePending_{false};
  std::chrono::steady_clock::time_point progressPosted_{};  // the posting worker's alone
  std::mutex m_;
  std::wstring lines_[2];
};

// Runs the dialog owned by `owner`; returns its end code (1: a verified file
// arrived, 0 otherwise; -1 when the template is missing).
INT_PTR RunBeamDialog(HWND owner, BeamRole& role, WinBeamHost& host);

}  // namespace sb
