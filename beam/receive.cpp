#include "beam/receive.h"

#include <cstring>
#include <system_error>

#include "beam/events.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/secure.h"
#include "store/wallet_document.h"

namespace sb {

namespace ev = receive_event;

// ---- ReceiveMachine ------------------------------------------------------------

bool ReceiveMachine::SendByte(uint8_t b) {
  int error = 0;
  // The error number is dropped; callers need only know that the answer did not go out.
  return replies_.Send(&b, 1, &error) == 1;
}

bool ReceiveMachine::SendU32(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  int error = 0;
  return replies_.Send(b, 4, &error) == 4;
}

ReceiveStep ReceiveMachine::Refuse(uint32_t code) {
  refusal_ = code;
  // One past RECEIVE_COMPLETE is neither the header nor the content state, so Feed ignores what
  // still arrives.
  state_ = RECEIVE_COMPLETE + 1;  // no further input is taken
  if (!SendU32(code)) return ReceiveStep::AnswerFailed;
  return ReceiveStep::Refused;
}

// Input may be split anywhere. If 3 bytes come first and 549 later, the second call takes 1 to
// complete the length, reads 552 from it, then takes the other 548.
ReceiveStep ReceiveMachine::Feed(const uint8_t* data, size_t n) {
  if (state_ == RECEIVE_CONTENT) return Content(data, n);
  if (state_ != RECEIVE_HEADER) return ReceiveStep::More;  // over: ignored
  // The first 4 bytes announce the header's length; gather exactly that much.
  while (n > 0) {
    uint32_t want = gathered_ < 4 ? 4 : announced_;
    // Takes no more than the current goal needs, which keeps the copy inside headerBuf_: the goal
    // is 4 or an announced length already checked against the buffer.
    uint32_t take = static_cast<uint32_t>(n < want - gathered_ ? n : want - gathered_);
    std::memcpy(headerBuf_ + gathered_, data, take);
    gathered_ += take;
    data += take;
    n -= take;
    if (gathered_ == 4 && announced_ == 0) {
      announced_ = GetU32(headerBuf_);
      // Shorter than the fields we read, or longer than the buffer: refused
      // before another byte is stored.
      if (announced_ < kBeamHeaderSize || announced_ > kBeamHeaderBuffer)
        return Refuse(BEAM_CANNOT_CREATE);
      continue;
    }
    if (announced_ != 0 && gathered_ == announced_) {
      // The sender waits for the reply: bytes after the header are a fault.
      if (n > 0) return Refuse(BEAM_CANNOT_CREATE);
      return DecideHeader();
    }
  }
  return ReceiveStep::More;
}

ReceiveStep ReceiveMachine::DecideHeader() {
  BeamHeader h = DecodeBeamHeader(headerBuf_);
  if (h.kind != kBeamKindFile || h.fileSize == 0 || h.fileSize > kBeamMaxFileSize) return Refuse(BEAM_CANNOT_CREATE);
  uint64_t free = 0;
  if (!sink_.FreeStorage(&free) || free < static_cast<uint64_t>(h.fileSize) + kBeamSpareStorage) {
    sink_.NoSpace(h.fileSize);
    return Refuse(BEAM_NO_SPACE);
  }
  if (!sink_.CreateOutput()) return Refuse(BEAM_CANNOT_CREATE);
  header_ = h;
  hasHeader_ = true;
  if (!SendU32(BEAM_ACCEPTED)) {
    sink_.CloseOutput();
    state_ = RECEIVE_COMPLETE + 1;
    return ReceiveStep::AnswerFailed;
  }
  expected_ = h.fileSize;
  state_ = RECEIVE_CONTENT;
  sink_.ContentStarts(expected_);
  return ReceiveStep::More;
}

ReceiveStep ReceiveMachine::Content(const uint8_t* data, size_t n) {
  // total_ does not exceed expected_, so the subtraction cannot wrap: with 4096 of 5000 bytes in,
  // at most 904 more are taken.
  if (n > expected_ - total_) {
    // The sender lied about the size: nothing past it is kept.
    sink_.CloseOutput();
    state_ = RECEIVE_COMPLETE + 1;
    return ReceiveStep::Overrun;
  }
  total_ += static_cast<uint32_t>(n);
  sink_.Progress(total_);
  bool wrote = sink_.WriteOutput(data, n);
  // A file of 5000 bytes gets one-byte answers at 2048 and 4096, and its last 904 bytes get the
  // four-byte BEAM_ACCEPTED. A file of 4096 gets one at 2048 only, as the second piece completes
  // it.
  sinceAnswer_ += static_cast<uint32_t>(n);
  bool answered = false;
  // One byte answers every 2048 bytes but the piece that completes the file.
  while (sinceAnswer_ >= kBeamPiece && total_ < expected_) {
    if (!SendByte(wrote ? BEAM_CHUNK_OK : BEAM_CHUNK_FAILED)) {
      sink_.CloseOutput();
      state_ = RECEIVE_COMPLETE + 1;
      return ReceiveStep::AnswerFailed;
    }
    answered = true;
    sinceAnswer_ -= kBeamPiece;
    // One failure byte is enough, even if more pieces are due.
    if (!wrote) break;
  }
  if (!wrote) {
    // The write failed before an answer was due, or on the last piece, so the sender has not been
    // told yet.
    if (!answered) SendByte(BEAM_CHUNK_FAILED);
    sink_.CloseOutput();
    state_ = RECEIVE_COMPLETE + 1;
    return ReceiveStep::WriteFailed;
  }
  if (total_ == expected_) {
    // Closed before the final answer, so the sender hears of success only after the output is
    // closed.
    sink_.CloseOutput();
    if (!SendU32(BEAM_ACCEPTED)) {
      state_ = RECEIVE_COMPLETE + 1;
      return ReceiveStep::AnswerFailed;
    }
    state_ = RECEIVE_COMPLETE;
    return ReceiveStep::Complete;
  }
  return ReceiveStep::More;
}

// ---- FileReceiveSink -------------------------------------------------------------

bool FileReceiveSink::FreeStorage(uint64_t* bytes) {
  if (sampled_ && std::chrono::steady_clock::now() - sampledAt_ < std::chrono::seconds(1)) {
    *bytes = sample_;
    return sampleOk_;
  }
  return freeStorage_ && freeStorage_(bytes);
}

void FileReceiveSink::SampleFreeStorage() {
  if (sampled_ && std::chrono::steady_clock::now() - sampledAt_ < std::chrono::milliseconds(500)) return;
  sampleOk_ = freeStorage_ && freeStorage_(&sample_);
  sampledAt_ = std::chrono::steady_clock::now();
  sampled_ = true;
}

void FileReceiveSink::NoSpace(uint32_t size) {
  // The sink also works without a host; it then reports nothing.
  if (host_) host_->NoSpace(size);
}

bool FileReceiveSink::CreateOutput() {
  file_ = fs_.Open(path_, OpenMode::kCreateAlways);
  // Writes go to explicit offsets, so a new output has to start again at 0.
  written_ = 0;
  return file_ != nullptr;
}

bool FileReceiveSink::WriteOutput(const uint8_t* data, size_t n) {
  if (!file_) return false;
  // A short write counts as a failure and leaves the offset where it was.
  if (file_->WriteAt(written_, data, n) != static_cast<int64_t>(n)) return false;
  written_ += n;
  return true;
}

void FileReceiveSink::ContentStarts(uint32_t size) {
  if (file_) file_->ExpectSize(size);
  if (!host_) return;
  host_->SetLine(1, IDS_BEAM_RECEIVING);
  host_->SetLineSize(2, IDS_BEAM_SIZE, size);
  host_->PostProgress(kBeamProgressStart, size);
}

void FileReceiveSink::Progress(uint32_t total) {
  if (host_) host_->PostProgress(kBeamProgressBytes, total);
}

// ---- ReceiveTransfer ------------------------------------------------------------

ReceiveTransfer::ReceiveTransfer(BeamHost& host, BeamListener& listener, FileSystem& fs,
                                 const std::u16string& path, bool (*freeStorage)(uint64_t*))
    : host_(host), listener_(listener), fs_(fs), path_(path), sink_(fs, path, freeStorage, &host) {}

ReceiveTransfer::~ReceiveTransfer() {
  // Stop comes before Join, which could otherwise wait on a worker still listening for a sender.
  Stop();
  Join();
}

void ReceiveTransfer::Stop() {
  listening_.store(0);
  host_.Animation(false);
  listener_.Shutdown();
}

void ReceiveTransfer::Join() {
  // The check allows repeated calls, and calls when no worker was started.
  if (listeningThread_.joinable()) listeningThread_.join();
}

void ReceiveTransfer::DeleteOutput() {
  if (path_.empty()) return;
  // The reading worker owns the open file until it ends.
  Join();
  fs_.Remove(path_);
  // An empty path marks the file as dealt with, so a second call returns at once.
  path_.clear();
}

bool ReceiveTransfer::SetUp(int* failCode, int* error) {
  listening_.store(1);
  connected_.store(0);
  ListenStep step = ListenStep::Socket;
  if (!listener_.Open(&step, error)) {
    *failCode = step == ListenStep::Socket ? ev::kCannotCreateSocket
                : step == ListenStep::Bind ? ev::kBindFailed
                                           : ev::kListenFailed;
    return false;
  }
  try {
    listeningThread_ = std::thread(&ReceiveTransfer::ListeningWorker, this);
  } catch (const std::system_error&) {
    *failCode = ev::kNoListeningWorker;
    return false;
  }
  return true;
}

bool ReceiveTransfer::HandleEvent(int code, uint32_t value) {
  if (over_) return false;
  bool goesOn = false;
  switch (code) {
    case ev::kStart: {
      state_.store(RECEIVE_STARTING);
      host_.SetLine(1, IDS_BEAM_LISTENING);
      host_.SetLine(2, IDS_BEAM_CANCEL_HINT);
      int failCode = 0, error = 0;
      if (SetUp(&failCode, &error)) return true;
      // The set-up's failure is handled as its own event, here and now.
      return HandleEvent(failCode, static_cast<uint32_t>(error));
    }
    case ev::kConnected:
      host_.SetLine(1, IDS_BEAM_CONNECTED);
      return true;
    case ev::kRecvFailed: host_.SetLine(1, IDS_BEAM_RECEIVE_ERROR); break;
    // The sender went away (a cancel on its side): said in words, not a code.
    case ev::kClosed: host_.SetLine(1, IDS_BEAM_RESET); break;
    case ev::kCannotCreateSocket: host_.SetLine(1, IDS_BEAM_NO_SOCKET); break;
    case ev::kStopWaitFailed:
    case ev::kBindFailed:
    case ev::kListenFailed:
    case ev::kNoStopEvent:
    case ev::kNoListeningWorker:
    case ev::kNoReadingWorker:
    case ev::kNonBlockingFailed:
    case ev::kAcceptFailed:
    case ev::kAnswerFailed:
    case ev::kStoppedBeforeConnection:
      host_.SetCodedFailure(code);
      break;
    case ev::kComplete: {
      host_.SetLine(1, IDS_BEAM_RECEIVED);
      Join();  // the reading worker has closed the file and ends
      uint8_t digest[16];
      if (!FileDigest(fs_, path_, digest) || !hasKept_.load() || !EqualBytes(digest, kept_.digest, 16)) {
        host_.SetLine(1, IDS_BEAM_BAD_DIGEST);
        verified_.store(0);
      }
      break;
    }
    case ev::kRefusalSent:
      host_.SetLine(1, value == BEAM_NO_SPACE ? IDS_BEAM_REFUSED_SPACE_SENT : IDS_BEAM_REFUSED_CREATE_SENT);
      break;
    case ev::kWriteFailed: host_.SetLine(1, IDS_BEAM_WRITE_FAILED); break;
    default:
      return true;
  }
  over_ = true;
  endEvent_ = code;
  endValue_ = value;
  return goesOn;
}

bool ReceiveTransfer::Finish() {
  over_ = true;
  Stop();
  if (state_.load() == RECEIVE_COMPLETE) {
    host_.SetLineText(2, u"");
    host_.ShowLines();
    host_.Beep(true);
    if (Verified()) {
      Join();
      host_.EndTransfer(1);
      return true;
    }
  } else {
    host_.SetLine(2, IDS_BEAM_RECEIVE_FAILED);
    host_.ShowLines();
    host_.Beep(false);
  }
  DeleteOutput();
  return false;
}

void ReceiveTransfer::Cancel() {
  over_ = true;
  Stop();
  DeleteOutput();
  // DeleteOutput skips its own join when the path is empty, so the worker is waited for here too.
  Join();
}

void ReceiveTransfer::ListeningWorker() {
  state_.store(RECEIVE_LISTENING);
  int error = 0;
  if (!listener_.SetNonBlocking(&error)) {
    host_.PostEvent(ev::kNonBlockingFailed, static_cast<uint32_t>(error));
    return;
  }
  host_.Animation(true);
  bool leave = false, idle = true;
  while (connected_.load() == 0 && Listening() && !leave) {
    int r = listener_.TryAccept(&error);
    if (r > 0) {
      host_.Animation(false);
      host_.PostEvent(ev::kConnected, 0);
      connected_.store(1);
      break;
    }
    if (r < 0) {
      if (Listening()) host_.PostEvent(ev::kAcceptFailed, static_cast<uint32_t>(error));
      break;
    }
    // While nobody is there (not right after a wait that something cut
    // short): a header that comes during the next wait is then answered
    // without asking the device.
    if (idle) sink_.SampleFreeStorage();
    // Wakes as soon as a sender connects, instead of only every 200 ms.
    const auto waited = std::chrono::steady_clock::now();
    listener_.WaitForConnection(200);
    idle = std::chrono::steady_clock::now() - waited >= std::chrono::milliseconds(150);
    // Stop clears the flag before it wakes the wait: a flag to read, not an
    // event to wait on once more.
    if (!Listening()) {
      host_.PostEvent(ev::kStoppedBeforeConnection, 0);
      leave = true;
    }
  }
  // The listener is kept only until it hands the first proven connection
  // over: a second device then finds nothing at once instead of waiting
  // unanswered for the transfer to end. This worker goes on as the reading
  // worker: the header is read the moment it arrives.
  listener_.CloseListening();
  if (connected_.load()) ReadingWorker();
}

void ReceiveTransfer::ReadingWorker() {
  state_.store(RECEIVE_HEADER);
  BeamStream* s = listener_.Connection();
  ReceiveMachine machine(sink_, *s);
  uint8_t buf[kBeamPiece];
  // A sender silent for as long as a sender waits for an answer is gone.
  int silentMs = 0;
  while (Listening()) {
    int error = 0;
    int n = s->RecvWithin(buf, sizeof buf, 1000, &error);
    if (n < 0 && error == kBeamWouldBlock && (silentMs += 1000) < silenceLimitMs_) continue;
    silentMs = 0;
    if (n < 0) {
      if (error == kBeamWouldBlock) error = 10060;  // timed out
      connected_.store(0);
      s->Shutdown();
      sink_.CloseOutput();
      if (Listening()) host_.PostEvent(ev::kRecvFailed, static_cast<uint32_t>(error));
      return;
    }
    if (n == 0) {
      s->Shutdown();
      sink_.CloseOutput();
      if (Listening()) host_.PostEvent(ev::kClosed, 0);
      return;
    }
    ReceiveStep step = machine.Feed(buf, static_cast<size_t>(n));
    if (machine.HasHeader() && !hasKept_.load()) {
      kept_ = machine.Header();
      hasKept_.store(true);
    }
    if (machine.State() == RECEIVE_CONTENT && state_.load() != RECEIVE_CONTENT) state_.store(RECEIVE_CONTENT);
    switch (step) {
      case ReceiveStep::More:
        continue;
      case ReceiveStep::Refused:
        host_.PostEvent(ev::kRefusalSent, machine.RefusalCode());
        return;
      case ReceiveStep::Complete:
        state_.store(RECEIVE_COMPLETE);
        verified_.store(1);
        host_.PostEvent(ev::kComplete, 0);
        return;
      case ReceiveStep::WriteFailed:
        host_.PostEvent(ev::kWriteFailed, 0);
        return;
      case ReceiveStep::AnswerFailed:
        host_.PostEvent(ev::kAnswerFailed, 0);
        return;
      case ReceiveStep::Overrun:
        host_.PostEvent(ev::kRecvFailed, 0);
        return;
    }
  }
  sink_.CloseOutput();
}

}  // namespace sb
