// SendTransfer: the sending role of one beam. One worker finds a device,
// connects, sends the BeamHeader and the content in pieces of up to 2048
// bytes and reads each of the receiver's answers itself, so that a piece
// costs one send and one receive and no hand-over between threads. The
// thread that owns the transfer (the beam dialog's, or the command line's
// main thread) feeds the events the worker posts back into HandleEvent and
// shows the outcome with Finish. The worker starts with the object and
// waits for the start event; meanwhile it takes the file's digest, opens its
// socket and searches for a device once (the meeting folder only), so that
// a device already in range is connected to as soon as the transfer starts.
// Once connected it sends the header before it sets the lines that go with
// the connection.
//
// Wire order: header (552 bytes, one send); 4-byte reply; pieces, each but
// the last answered by one flow-control byte; the last answered by the final
// 4-byte reply. A refusal or any byte other than 'U' ends the transfer.
//
// Ownership: the transfer holds its worker thread and joins it in Join and
// in its destructor; the connector, file system and host belong to the
// caller and must outlive it. Failure: every failure is an event
// (beam/events.h) and ends the transfer; nothing is retried.
// Threads: HandleEvent, Finish and Join on the owning thread; Stop anywhere.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>

#include "beam/host.h"
#include "beam/protocol.h"
#include "beam/signal.h"
#include "beam/stream.h"
#include "store/file_io.h"

namespace sb {

enum SendState : int {
  SEND_IDLE = 0,
  SEND_STARTING = 1,
  SEND_DISCOVERING = 2,
  SEND_CONNECTED = 3,
  SEND_HEADER = 4,
  SEND_AWAIT_REPLY = 5,
  SEND_MAY_GO_ON = 6,
  SEND_AWAIT_FLOW = 7,
  SEND_AWAIT_FINAL = 8,
  SEND_FINAL = 9,
};

struct SendOptions {
  int discoveryQueries = 100;
  int discoveryIntervalMs = 250;
  int answerSteps = 90;  // every answer (reply, flow byte, final): 90 x 500 ms each
  int answerStepMs = 500;
  uint32_t attributes = 0x80;  // information only: the platform's "normal file"
  uint64_t writeTime = 0;      // information only
  // false: no worker thread; the owner runs the worker's part itself with
  // RunHere once the start event is handled (the command line, which has
  // no window to keep answering: a thread's start and two hand-overs
  // between threads are then not part of every beam).
  bool ownWorker = true;
};

class SendTransfer {
 public:
  SendTransfer(BeamHost& host, BeamConnector& connector, FileSystem& fs, const std::u16string& path,
               const SendOptions& options = SendOptions());
  ~SendTransfer();
  SendTransfer(const SendTransfer&) = delete;
  SendTransfer& operator=(const SendTransfer&) = delete;

  // One event; true while the transfer goes on. Events after the end are
  // ignored (a worker stopped by the end may still report its wake-up).
  bool HandleEvent(int code, uint32_t value);
  // The outcome, after HandleEvent said the transfer is over: stops the
  // workers and shows the result.
  void Finish();
  // Safe in any state, from any thread, more than once.
  void Stop();
  // Waits for every worker to end (call Stop first).
  void Join();
  // Without an own worker: the worker's part on the calling thread, after
  // the start event; it gives up quietly (posting nothing) at `deadline`,
  // checked between its steps (at most half a second apart).
  void RunHere(std::chrono::steady_clock::time_point deadline);
  bool HasOwnWorker() const { return options_.ownWorker; }

  int State() const { return state_.load(); }
  bool Confirmed() const { return confirmed_.load() != 0; }
  bool Over() const { return over_.load(); }
  // The event that ended the transfer and its value (0 while it goes on).
  int EndEvent() const { return endEvent_; }
  uint32_t EndValue() const { return endValue_; }

 private:
  void SetState(int s);
  void Worker();
  // Waits until the owner lets the worker go on to `step` (1: the start
  // event handled); false when it stopped.
  bool AwaitGo(int step);
  // The device search the worker makes before the start event.
  struct EarlySearch {
    uint32_t count = 0;
    uint32_t id = 0;
    std::chrono::steady_clock::time_point at;
  };
  // A device found before the start stands for a search if it was found
  // less than this long ago (the device layer reuses its port as long).
  static constexpr std::chrono::milliseconds kEarlySearchFresh{1000};
  bool ConnectToDevice(const EarlySearch& early);
  // The connection's line; false once the transfer is over.
  bool ShowConnected();
  void SendFile(BeamHeader* header);
  // A 4-byte answer within answerSteps x answerStepMs: 1 with *value, -1 on
  // time-out, 0 when the transfer ended (the event is posted, or stopped).
  int AwaitAnswer(uint32_t* value);
  // The flow-control byte after a piece, without time limit: true for 'U'.
  bool AwaitFlowByte(uint8_t* buf);
  void ReceiveEnded(int n, int error);
  bool Running() const {
    return running_.load() != 0 && (!hasDeadline_ || std::chrono::steady_clock::now() < deadline_);
  }
  // A worker's status line: dropped once the transfer is over, so a late
  // worker never writes over the outcome.
  void WorkerLine(int line, int stringId, uint32_t size = 0);

  BeamHost& host_;
  BeamConnector& connector_;
  FileSystem& fs_;
  std::u16string path_;
  std::u16string name_;
  SendOptions options_;
  BeamStream* stream_ = nullptr;

  std::atomic<int> state_{SEND_IDLE};
  std::atomic<int> running_{0};
  bool hasDeadline_ = false;  // set by RunHere before its worker's part runs
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<int> confirmed_{0};
  std::atomic<int> go_{0};       // how far the owner let the worker go
  std::atomic<int> stopped_{0};  // Stop was called
  BeamSignal changed_;           // state, go_ or running changed
  std::thread worker_;
  std::mutex lines_;  // orders the workers' lines against the outcome's
  std::atomic<bool> over_{false};
  int endEvent_ = 0;
  uint32_t endValue_ = 0;
};

}  // namespace sb
