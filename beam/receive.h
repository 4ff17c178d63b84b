// The receiving role of one beam.
//
// ReceiveMachine is the byte-level part: it is fed what the connection
// delivers, gathers the BeamHeader (at most 1024 bytes, never more), decides
// the reply, writes the content through its sink, answers every 2048 bytes
// with one flow-control byte and confirms the end. It is single-threaded and
// holds no socket, so tests and fuzzers drive it directly.
//
// ReceiveTransfer runs it in one worker, which listens, accepts the
// connection and then reads it, and turns the events it posts into the
// dialog's lines and outcome. While it waits the worker samples the free
// storage (a header is then answered without asking the device); the
// listening socket and its peer file go as soon as the first proven
// connection is handed over, so a second device is refused at once.
//
// What a sender gets refused beyond the storage checks: a header length
// under 552 or over 1024, a kind other than 1, a file size of 0 or over
// kBeamMaxFileSize, and bytes
// after the header before the reply (the sender must wait for it) are all
// answered with BEAM_CANNOT_CREATE before any output file exists. Content
// beyond the announced size ends the transfer unverified; nothing past the
// announced size is written.
//
// Ownership: the sink, listener, file system and host belong to the caller.
// Threads: see each class.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "beam/host.h"
#include "beam/protocol.h"
#include "beam/stream.h"
#include "store/file_io.h"

namespace sb {

enum ReceiveState : int {
  RECEIVE_IDLE = 0,
  RECEIVE_STARTING = 1,
  RECEIVE_LISTENING = 2,
  RECEIVE_HEADER = 3,
  RECEIVE_CONTENT = 5,
  RECEIVE_COMPLETE = 7,
};

// Where the machine's decisions and bytes go.
class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  // Free storage in bytes; false when it cannot be read.
  virtual bool FreeStorage(uint64_t* bytes) = 0;
  // Told before a BEAM_NO_SPACE refusal goes out (may wait for the user).
  virtual void NoSpace(uint32_t /*size*/) {}
  // Creates (or empties) the output file; false when it cannot.
  virtual bool CreateOutput() = 0;
  virtual bool WriteOutput(const uint8_t* data, size_t n) = 0;
  virtual void CloseOutput() = 0;
  // The header was accepted: the content of `size` bytes follows.
  virtual void ContentStarts(uint32_t /*size*/) {}
  virtual void Progress(uint32_t /*total*/) {}
};

// What one Feed ended with.
enum class ReceiveStep {
  More,         // go on reading
  Refused,      // a refusal went out (RefusalCode())
  Complete,     // the whole file arrived and BEAM_ACCEPTED went out
  WriteFailed,  // the output could not be written ('"' went out)
  AnswerFailed, // a reply or flow-control byte could not be sent
  Overrun,      // more content than announced: ended, not verified
};

class ReceiveMachine {
 public:
  ReceiveMachine(ReceiveSink& sink, BeamStream& replies) : sink_(sink), replies_(replies) {}
  // One received piece (any length, also more than 2048 bytes).
  ReceiveStep Feed(const uint8_t* data, size_t n);
  int State() const { return state_; }
  uint32_t RefusalCode() const { return refusal_; }
  // The accepted header (valid once the state is RECEIVE_CONTENT or later).
  bool HasHeader() const { return hasHeader_; }
  const BeamHeader& Header() const { return header_; }
  uint32_t Total() const { return total_; }

 private:
  ReceiveStep Refuse(uint32_t code);
  ReceiveStep DecideHeader();
  ReceiveStep Content(const uint8_t* data, size_t n);
  bool SendByte(uint8_t b);
  bool SendU32(uint32_t v);

  ReceiveSink& sink_;
  BeamStream& replies_;
  int state_ = RECEIVE_HEADER;
  uint8_t headerBuf_[kBeamHeaderBuffer] = {};
  uint32_t gathered_ = 0;
  uint32_t announced_ = 0;
  BeamHeader header_;
  bool hasHeader_ = false;
  uint32_t expected_ = 0;
  uint32_t total_ = 0;
  uint32_t sinceAnswer_ = 0;
  uint32_t refusal_ = 0;
};

// A sink that writes the output file through a FileSystem and asks a
// function for the free storage. Threads: the worker, once it reads.
class FileReceiveSink : public ReceiveSink {
 public:
  // `host`, when given, is told of the no-space refusal and shows the
  // content's start and progress.
  FileReceiveSink(FileSystem& fs, const std::u16string& path, bool (*freeStorage)(uint64_t*),
                  BeamHost* host = nullptr)
      : fs_(fs), path_(path), freeStorage_(freeStorage), host_(host) {}
  // The free storage last sampled, when under a second old; else asked now.
  bool FreeStorage(uint64_t* bytes) override;
  // Samples the free storage for a header that may come soon, when the last
  // sample is half a second old or more: asking the device (under Wine a
  // trip to its server for the volume) would otherwise hold up the reply.
  void SampleFreeStorage();
  void NoSpace(uint32_t size) override;
  bool CreateOutput() override;
  bool WriteOutput(const uint8_t* data, size_t n) override;
  void CloseOutput() override { file_.reset(); }
  void ContentStarts(uint32_t size) override;
  void Progress(uint32_t total) override;

 private:
  FileSystem& fs_;
  std::u16string path_;
  bool (*freeStorage_)(uint64_t*);
  BeamHost* host_;
  std::unique_ptr<File> file_;
  uint64_t written_ = 0;
  bool sampled_ = false, sampleOk_ = false;
  uint64_t sample_ = 0;
  std::chrono::steady_clock::time_point sampledAt_;
};

// The receiving transfer: set-up, its worker (listening, then reading), the
// events 2001 to 2117 and the outcome. The output file at `path` is deleted
// on every outcome but a verified one.
// Threads: HandleEvent, Finish, Cancel and Join on the owning thread.
class ReceiveTransfer {
 public:
  ReceiveTransfer(BeamHost& host, BeamListener& listener, FileSystem& fs, const std::u16string& path,
                  bool (*freeStorage)(uint64_t*));
  ~ReceiveTransfer();
  ReceiveTransfer(const ReceiveTransfer&) = delete;
  ReceiveTransfer& operator=(const ReceiveTransfer&) = delete;

  bool HandleEvent(int code, uint32_t value);
  // The outcome: returns true when the dialog ends at once with result 1.
  bool Finish();
  // The user's Cancel: stops, deletes the output, the dialog ends with 0.
  void Cancel();
  void Stop();
  void Join();

  // How long the connection may stay silent before the transfer ends as a
  // failed receive (45 s, a sender's wait for an answer; tests shorten it).
  void SetSilenceLimit(int ms) { silenceLimitMs_ = ms; }

  int State() const { return state_.load(); }
  bool Verified() const { return verified_.load() != 0; }
  bool Over() const { return over_; }
  int EndEvent() const { return endEvent_; }
  uint32_t EndValue() const { return endValue_; }
  const std::u16string& Path() const { return path_; }

 private:
  bool SetUp(int* failCode, int* error);
  void ListeningWorker();
  void ReadingWorker();
  void DeleteOutput();
  bool Listening() const { return listening_.load() != 0; }

  BeamHost& host_;
  BeamListener& listener_;
  FileSystem& fs_;
  std::u16string path_;
  FileReceiveSink sink_;
  std::atomic<int> state_{RECEIVE_IDLE};
  std::atomic<int> listening_{0};
  std::atomic<int> connected_{0};
  std::atomic<int> verified_{0};
  // The listening worker, which goes on reading once it has the connection.
  std::thread listeningThread_;
  // Written by the reading worker before it posts the end; read after.
  BeamHeader kept_;
  std::atomic<bool> hasKept_{false};
  int silenceLimitMs_ = 45000;
  bool over_ = false;
  int endEvent_ = 0;
  uint32_t endValue_ = 0;
};

}  // namespace sb
