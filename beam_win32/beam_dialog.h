// The beam dialog (template 106), shared by sending and receiving: title
// line, two status lines, progress bar, five animation images, Cancel.
//
// RunBeamDialog runs it modally for one role. The role's workers reach the
// dialog only through its BeamHost (WinBeamHost): events go as
// MSG_BEAM_EVENT notifications (taken before posted messages). The status
// lines and the progress a worker sets are only kept in the host; the
// dialog shows them on its frame timer (every 15 ms) and after each event,
// by sending itself MSG_BEAM_LINE and MSG_BEAM_PROGRESS; the animation's
// frames change on the same timer. So a worker makes
// no system call for what it shows, and a short transfer is not slowed by
// repaints its outcome would wait behind. The lines of the outcome show at
// once (the roles' Finish calls ShowLines).
//
// Ownership: the caller owns the role and the host, which outlive the call.
// Threads: the user-interface thread runs the dialog.
#pragma once

#include <windows.h>

#include <atomic>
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
  void ShowLines() override;
  void Animation(bool run) override;
  void Beep(bool information) override;
  void NoSpace(uint32_t size) override;
  void EndTransfer(int result) override;

  void Attach(HWND dialog, DWORD uiThread);
  void Detach();
  // The text last given to line 1 or 2.
  std::wstring LineText(int line);
  // For the dialog's thread: true once if a line changed since the last
  // call.
  bool TakeLinesChanged() { return linesChanged_.exchange(false); }
  // The progress a worker last reported: how many times the content
  // started (0: not yet), its size and the bytes so far.
  uint32_t ProgressStarts() const { return progressStarts_.load(); }
  uint32_t ProgressSize() const { return progressSize_.load(); }
  uint32_t ProgressBytes() const { return progressBytes_.load(); }
  // Whether the workers last asked for the animation to run.
  bool AnimationWanted() const { return animate_.load(); }

 private:
  void Set(int line, const std::wstring& text);
  std::atomic<HWND> dialog_{nullptr};
  DWORD uiThread_ = 0;
  std::atomic<bool> linesChanged_{false};
  std::atomic<bool> animate_{false};
  std::atomic<uint32_t> progressStarts_{0}, progressSize_{0}, progressBytes_{0};
  std::mutex m_;
  std::wstring lines_[2];
};

// Runs the dialog owned by `owner`; returns its end code (1: a verified file
// arrived, 0 otherwise; -1 when the template is missing).
INT_PTR RunBeamDialog(HWND owner, BeamRole& role, WinBeamHost& host);

}  // namespace sb
