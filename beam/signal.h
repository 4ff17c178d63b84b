// BeamSignal: the roles' auto-reset stop event, and a condition their
// workers wait on for a change of state. Wait returns as soon as Set is
// called (or the watched value changes and Notify is called), so workers do
// not sleep out a polling step once the thing they wait for has happened.
//
// Threads: any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace sb {

class BeamSignal {
 public:
  // Signals the event: the next (or a waiting) Wait returns true and resets it.
  void Set() {
    std::lock_guard<std::mutex> lock(m_);
    set_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m_);
    set_ = false;
  }
  // true when the event was signalled within `ms` (and is reset again).
  bool Wait(int ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; })) return false;
    set_ = false;
    return true;
  }
  // Wakes WaitUntil callers so they look at their condition again.
  void Notify() {
    std::lock_guard<std::mutex> lock(m_);
    cv_.notify_all();
  }
  // Waits up to `ms` for `done` to hold; true when it does. The condition is
  // read under the lock, so a change made before Notify is never missed.
  bool WaitUntil(int ms, const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), done);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace sb
