// QueueBeamHost: a BeamHost for hosts without a window (the command line,
// the tests). Events and progress go into a queue that the owning thread
// drains with RunSend / RunReceive; the status lines are kept as resource
// numbers and texts so a caller can print or check them.
//
// Threads: the posting side from any thread; Run* and the accessors on the
// owning thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "beam/host.h"
#include "beam/receive.h"
#include "beam/send.h"

namespace sb {

class QueueBeamHost : public BeamHost {
 public:
  struct Line {
    int stringId = 0;        // 0 when a text of its own is shown
    int codedEvent = 0;      // the event of a coded failure text
    uint32_t size = 0;       // the size of a size line
    std::u16string text;     // a text of its own
  };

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

  // Runs a transfer from its start event to its outcome. Gives up after
  // `timeoutMs` (negative: no limit) by stopping it; returns false then. A
  // send made without its own worker runs the worker's part on this thread.
  bool RunSend(SendTransfer& t, int timeoutMs);
  bool RunReceive(ReceiveTransfer& t, int timeoutMs);

  Line LineAt(int line);
  int Beeps(bool information);
  uint32_t ProgressSize();
  uint32_t ProgressTotal();
  uint32_t NoSpaceSize();
  int AnimationStarts();
  int EndResult();
  // A line as the program shows it: its resource text, formatted with the
  // event code or the size where it has one.
  static std::u16string LineText(const Line& line);
  // Called on each line change (any thread), for a verbose host.
  std::function<void(int line, const Line&)> onLine;

 private:
  struct Event {
    int code;
    uint32_t value;
  };
  bool Next(Event* e, std::chrono::steady_clock::time_point deadline, bool limited);

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Event> events_;
  Line lines_[2];
  int beeps_[2] = {0, 0};
  uint32_t progressSize_ = 0, progressTotal_ = 0, noSpace_ = 0;
  int animationStarts_ = 0;
  int endResult_ = -1;
};

}  // namespace sb
