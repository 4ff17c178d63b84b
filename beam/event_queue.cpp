/*
 * Runs a beam transfer without a window of its own. The transfer's events enter a queue, and
 * RunSend or RunReceive takes them out in order and passes them to HandleEvent until it returns
 * false or the time is up. Text lines, progress, beeps and the end result are only recorded, under
 * the same mutex as the queue, for the getters to read from another thread. Line changes are also
 * reported through onLine.
 */
#include "beam/event_queue.h"

#include "beam/events.h"
#include "res/res_text.h"
#include "res/resource.h"

namespace sb {

void QueueBeamHost::PostEvent(int code, uint32_t value) {
  std::lock_guard<std::mutex> lock(m_);
  events_.push_back({code, value});
  cv_.notify_all();
}

// Values after the start are running totals, not increments: a start of 5000, then 1000 and 2500,
// leaves size 5000 and total 2500.
void QueueBeamHost::PostProgress(int kind, uint32_t value) {
  std::lock_guard<std::mutex> lock(m_);
  if (kind == kBeamProgressStart) {
    progressSize_ = value;
    progressTotal_ = 0;
  } else {
    progressTotal_ = value;
  }
}

// Expects a variable named line where it is used; 2 selects the second entry, other values the
// first. The entry is reset before the body runs, so nothing of the previous message remains.
// onLine gets a copy after the lock is released, because a callback that calls LineAt would
// otherwise lock m_ twice.
#define SB_SET_LINE(body)                      \
  Line copy;                                   \
  {                                            \
    std::lock_guard<std::mutex> lock(m_);      \
    Line& l = lines_[line == 2 ? 1 : 0];       \
    l = Line();                                \
    body;                                      \
    copy = l;                                  \
  }                                            \
  if (onLine) onLine(line, copy);

void QueueBeamHost::SetLine(int line, int stringId) { SB_SET_LINE(l.stringId = stringId) }
void QueueBeamHost::SetLineText(int line, const char16_t* text) { SB_SET_LINE(l.text = text) }
void QueueBeamHost::SetLineSize(int line, int stringId, uint32_t size) {
  SB_SET_LINE(l.stringId = stringId; l.size = size)
}
void QueueBeamHost::SetCodedFailure(int code) {
  const int line = 1;
  SB_SET_LINE(l.codedEvent = code)
}
#undef SB_SET_LINE

void QueueBeamHost::Animation(bool run) {
  std::lock_guard<std::mutex> lock(m_);
  if (run) ++animationStarts_;
}

void QueueBeamHost::Beep(bool information) {
  std::lock_guard<std::mutex> lock(m_);
  ++beeps_[information ? 1 : 0];
}

void QueueBeamHost::NoSpace(uint32_t size) {
  std::lock_guard<std::mutex> lock(m_);
  noSpace_ = size;
}

void QueueBeamHost::EndTransfer(int result) {
  std::lock_guard<std::mutex> lock(m_);
  endResult_ = result;
}

// The predicate is tested before the deadline, so an event already queued is delivered even when
// the time is up. With a timeout of 0 the start event still gets through.
bool QueueBeamHost::Next(Event* e, std::chrono::steady_clock::time_point deadline, bool limited) {
  std::unique_lock<std::mutex> lock(m_);
  auto ready = [this] { return !events_.empty(); };
  if (limited) {
    if (!cv_.wait_until(lock, deadline, ready)) return false;
  } else {
    cv_.wait(lock, ready);
  }
  *e = events_.front();
  events_.pop_front();
  return true;
}

bool QueueBeamHost::RunSend(SendTransfer& t, int timeoutMs) {
  // A negative timeout means no limit. It is clamped here only to form a deadline, which Next then
  // ignores.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  PostEvent(send_event::kStart, 0);
  Event e;
  bool started = false;
  while (Next(&e, deadline, timeoutMs >= 0)) {
    if (!t.HandleEvent(e.code, e.value)) {
      t.Finish();
      t.Join();
      return true;
    }
    // Without a worker thread the sending work runs on this thread, once. RunHere blocks the loop,
    // so the events it posts are handled after it returns.
    if (!started && !t.HasOwnWorker()) {
      // The worker's part here, once the start is handled; its events wait
      // in the queue.
      started = true;
      t.RunHere(timeoutMs >= 0 ? deadline : std::chrono::steady_clock::time_point::max());
    }
  }
  // Stop precedes Join so that a worker still running is told to end before it is waited for.
  t.Stop();
  t.Join();
  return false;
}

// Works as RunSend does, but has no branch for doing the worker's part on this thread.
bool QueueBeamHost::RunReceive(ReceiveTransfer& t, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  PostEvent(receive_event::kStart, 0);
  Event e;
  while (Next(&e, deadline, timeoutMs >= 0)) {
    if (!t.HandleEvent(e.code, e.value)) {
      t.Finish();
      t.Join();
      return true;
    }
  }
  t.Cancel();
  return false;
}

namespace {

// The text with its first integer conversion (%d, %u, %lu) replaced by n.
std::u16string FormatNumber(const char16_t* format, long long n) {
  std::u16string out, digits;
  std::string d = std::to_string(n);
  digits.assign(d.begin(), d.end());
  bool done = false;
  for (const char16_t* p = format; *p; ++p) {
    if (!done && p[0] == u'%') {
      const char16_t* q = p + 1;
      if (*q == u'l') ++q;
      if (*q == u'd' || *q == u'u') {
        out += digits;
        // Leaves p on the conversion letter, and the loop's own step passes it. With 42, "%lu
        // bytes" becomes "42 bytes"; later conversions are copied as they stand.
        p = q;
        done = true;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

}  // namespace

// The first source that is set wins: a coded failure, a string with a size, a plain string, then
// literal text. No lock is needed, as it works on the line passed in, such as a copy from LineAt.
std::u16string QueueBeamHost::LineText(const Line& line) {
  if (line.codedEvent) return FormatNumber(ResText(IDS_BEAM_CODED_FAILURE), line.codedEvent);
  if (line.stringId && line.size) return FormatNumber(ResText(static_cast<uint32_t>(line.stringId)), line.size);
  if (line.stringId) return ResText(static_cast<uint32_t>(line.stringId));
  return line.text;
}

QueueBeamHost::Line QueueBeamHost::LineAt(int line) {
  std::lock_guard<std::mutex> lock(m_);
  return lines_[line == 2 ? 1 : 0];
}
int QueueBeamHost::Beeps(bool information) {
  std::lock_guard<std::mutex> lock(m_);
  return beeps_[information ? 1 : 0];
}
uint32_t QueueBeamHost::ProgressSize() {
  std::lock_guard<std::mutex> lock(m_);
  return progressSize_;
}
uint32_t QueueBeamHost::ProgressTotal() {
  std::lock_guard<std::mutex> lock(m_);
  return progressTotal_;
}
uint32_t QueueBeamHost::NoSpaceSize() {
  std::lock_guard<std::mutex> lock(m_);
  return noSpace_;
}
int QueueBeamHost::AnimationStarts() {
  std::lock_guard<std::mutex> lock(m_);
  return animationStarts_;
}
int QueueBeamHost::EndResult() {
  std::lock_guard<std::mutex> lock(m_);
  return endResult_;
}

}  // namespace sb
