#include "beam/send.h"

#include <chrono>
#include <system_error>

#include "beam/events.h"
#include "beam/protocol.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/wallet_document.h"

namespace sb {

namespace ev = send_event;

SendTransfer::SendTransfer(BeamHost& host, BeamConnector& connector, FileSystem& fs,
                           const std::u16string& path, const SendOptions& options)
    : host_(host), connector_(connector), fs_(fs), path_(path), options_(options) {
  size_t slash = path_.find_last_of(u"\\/");
  name_ = slash == std::u16string::npos ? path_ : path_.substr(slash + 1);
  // The worker starts now and waits for the start event: a thread's start
  // (milliseconds under Wine) then overlaps the dialog's creation.
  if (options_.ownWorker) {
    try {
      worker_ = std::thread(&SendTransfer::Worker, this);
    } catch (const std::system_error&) {
    }
  }
}

SendTransfer::~SendTransfer() {
  Stop();
  Join();
}

void SendTransfer::SetState(int s) {
  state_.store(s);
  changed_.Notify();
}

void SendTransfer::Stop() {
  host_.Animation(false);
  running_.store(0);
  stopped_.store(1);
  changed_.Notify();
  connector_.Shutdown();
}

void SendTransfer::Join() {
  if (worker_.joinable()) worker_.join();
}

void SendTransfer::RunHere(std::chrono::steady_clock::time_point deadline) {
  if (options_.ownWorker || go_.load() < 1) return;
  deadline_ = deadline;
  hasDeadline_ = true;
  Worker();
}

void SendTransfer::WorkerLine(int line, int stringId, uint32_t size) {
  std::lock_guard<std::mutex> lock(lines_);
  if (over_.load()) return;
  if (size)
    host_.SetLineSize(line, stringId, size);
  else
    host_.SetLine(line, stringId);
}

bool SendTransfer::HandleEvent(int code, uint32_t value) {
  std::lock_guard<std::mutex> lock(lines_);
  if (over_.load()) return false;
  bool goesOn = false;
  switch (code) {
    case ev::kStart:
      state_.store(SEND_STARTING);
      running_.store(1);
      // The worker sets no line before the connection's event, so it may
      // start while the lines are drawn. One notification for the state,
      // running and go together: a wake-up the worker would sleep through
      // again costs it a scheduler's round.
      if (worker_.joinable() || !options_.ownWorker) {
        go_.store(1);
        goesOn = true;
      }
      changed_.Notify();
      host_.SetLine(1, IDS_BEAM_SEARCHING);
      host_.SetLine(2, IDS_BEAM_CANCEL_HINT);
      if (!goesOn) host_.SetLine(1, IDS_BEAM_NO_WORKER);
      break;
    case ev::kConfirmed:
    case ev::kEmptyFile:
      break;
    case ev::kNoDevice: host_.SetLine(1, IDS_BEAM_NO_DEVICE); break;
    case ev::kConnectFailed: host_.SetLine(1, IDS_BEAM_CONNECT_FAILED); break;
    case ev::kReset: host_.SetLine(1, IDS_BEAM_RESET); break;
    case ev::kCannotCreateSocket: host_.SetLine(1, IDS_BEAM_NO_SOCKET); break;
    case ev::kStopWaitFailed:
    case ev::kRecvFailed:
    case ev::kClosed:
    case ev::kSendFailed:
      host_.SetCodedFailure(code);
      break;
    case ev::kNoAnswer: host_.SetLine(1, IDS_BEAM_NO_ANSWER); break;
    case ev::kCannotOpenFile: host_.SetLine(1, IDS_BEAM_NO_FILE); break;
    case ev::kRefused:
      host_.SetLine(1, value == 0               ? IDS_BEAM_REFUSED
                       : value == BEAM_NO_SPACE ? IDS_BEAM_REFUSED_SPACE
                       : value == BEAM_CANNOT_CREATE ? IDS_BEAM_REFUSED_CREATE
                                                     : IDS_BEAM_REFUSED_OTHER);
      break;
    default:
      return true;
  }
  if (!goesOn) {
    over_ = true;
    endEvent_ = code;
    endValue_ = value;
  }
  return goesOn;
}

void SendTransfer::Finish() {
  std::lock_guard<std::mutex> lock(lines_);
  over_ = true;
  // The outcome shows first; stopping the worker and the beep follow it.
  const bool answered = state_.load() == SEND_FINAL;
  if (answered) {
    host_.SetLine(1, Confirmed() ? IDS_BEAM_SENT : IDS_BEAM_NOT_CONFIRMED);
    host_.SetLineText(2, u"");
  } else {
    host_.SetLine(2, IDS_BEAM_FAILED);
  }
  host_.ShowLines();
  Stop();
  host_.Beep(answered);
}

bool SendTransfer::AwaitGo(int step) {
  while (go_.load() < step && !stopped_.load())
    changed_.WaitUntil(1000, [&] { return go_.load() >= step || stopped_.load(); });
  return !stopped_.load() && Running();
}

void SendTransfer::Worker() {
  // The digest needs only the file: it is taken before the start.
  BeamHeader header;
  if (!FileDigest(fs_, path_, header.digest)) {
    // The digest stays zero: the receiver's check then fails.
    for (uint8_t& b : header.digest) b = 0;
  }
  // The socket too: its failure is reported once the transfer has started.
  int error = 0;
  const bool opened = connector_.Open(&error);
  // A first search while the dialog is made: a device already in range is
  // connected to as soon as the transfer starts. It reads the meeting
  // folder only; nothing goes to any device before the start.
  EarlySearch early;
  if (opened && !stopped_.load()) {
    early.count = connector_.Discover(&early.id);
    early.at = std::chrono::steady_clock::now();
  }
  if (!AwaitGo(1)) return;
  if (!opened) {
    host_.PostEvent(ev::kCannotCreateSocket, static_cast<uint32_t>(error));
    return;
  }
  if (!ConnectToDevice(early)) return;
  SendFile(&header);
}

bool SendTransfer::ConnectToDevice(const EarlySearch& early) {
  int error = 0;
  SetState(SEND_DISCOVERING);
  uint32_t id = 0, count = 0;
  if (early.count > 0 && std::chrono::steady_clock::now() - early.at < kEarlySearchFresh) {
    // Found before the start: no search to animate.
    id = early.id;
    count = early.count;
  } else {
    host_.Animation(true);
    for (int i = 0; i < options_.discoveryQueries; ++i) {
      if (!Running()) {
        connector_.Shutdown();
        return false;
      }
      count = connector_.Discover(&id);
      if (count > 0) break;
      changed_.WaitUntil(options_.discoveryIntervalMs, [&] { return !Running(); });
    }
    host_.Animation(false);
  }
  if (count == 0) {
    if (!Running()) return false;  // stopped during the last wait: quietly
    running_.store(0);
    host_.PostEvent(ev::kNoDevice, 0);
    return false;
  }
  if (!connector_.Connect(id, &error)) {
    host_.PostEvent(ev::kConnectFailed, static_cast<uint32_t>(error));
    return false;
  }
  stream_ = connector_.Stream();
  SetState(SEND_CONNECTED);
  return true;
}

bool SendTransfer::ShowConnected() {
  // What the connection's event did, the worker does itself, under the
  // lines' lock and before its own lines: nothing to hand to the owner's
  // thread and wake it for, so no event is posted for it.
  std::lock_guard<std::mutex> lock(lines_);
  if (over_.load()) return false;
  host_.SetLineText(2, u" ");
  return true;
}

// A receive's outcome that ends the transfer: the event for it, unless the
// owner stopped the transfer (then quietly).
void SendTransfer::ReceiveEnded(int n, int error) {
  if (!Running()) return;
  if (n == 0) {
    host_.PostEvent(ev::kClosed, 0);
    stream_->Shutdown();
  } else if (error == kBeamConnectionReset) {
    host_.PostEvent(ev::kReset, 0);
  } else {
    host_.PostEvent(ev::kRecvFailed, static_cast<uint32_t>(error));
  }
}

int SendTransfer::AwaitAnswer(uint32_t* value) {
  uint8_t buf[kBeamPiece];
  uint8_t answer[4];
  size_t have = 0;
  for (int step = 0; step < options_.answerSteps;) {
    if (!Running()) return 0;
    int error = 0;
    int n = stream_->RecvWithin(buf, sizeof buf, options_.answerStepMs, &error);
    if (n < 0 && error == kBeamWouldBlock) {
      ++step;
      continue;
    }
    if (n <= 0) {
      ReceiveEnded(n, error);
      return 0;
    }
    // A 4-byte answer may come in more than one piece; bytes after it are dropped.
    for (int i = 0; i < n && have < 4; ++i) answer[have++] = buf[i];
    if (have == 4) {
      *value = GetU32(answer);
      return 1;
    }
  }
  return Running() ? -1 : 0;
}

bool SendTransfer::AwaitFlowByte(uint8_t* buf) {
  // As long as the other answers may take: a receiver that goes silent
  // after a piece ends the transfer as one that never answered.
  for (int step = 0; step < options_.answerSteps && Running(); ++step) {
    int error = 0;
    // The answers' step, so the socket's receive time-out is set once for
    // the whole transfer (each change is a system call, under Wine a trip
    // to its server).
    int n = stream_->RecvWithin(buf, kBeamPiece, options_.answerStepMs, &error);
    if (n < 0 && error == kBeamWouldBlock) continue;
    if (n <= 0) {
      ReceiveEnded(n, error);
      return false;
    }
    // Bytes after the first are dropped, as with every answer.
    if (buf[0] == BEAM_CHUNK_OK) return true;
    host_.PostEvent(ev::kRefused, 0);
    return false;
  }
  if (Running()) host_.PostEvent(ev::kNoAnswer, 0);
  return false;
}

void SendTransfer::SendFile(BeamHeader* header) {
  BeamStream* s = stream_;
  std::unique_ptr<File> file = fs_.Open(path_, OpenMode::kReadShared);
  int64_t size = file ? file->Size() : -1;
  if (!file || size == 0 || size < 0 || size > 0xFFFFFFFFll) {  // the header holds 32 bits
    file.reset();
    if (ShowConnected()) {
      WorkerLine(1, IDS_BEAM_PREPARING);
      host_.PostEvent(size == 0 ? ev::kEmptyFile : ev::kCannotOpenFile, 0);
    }
    return;
  }
  const uint32_t fileSize = static_cast<uint32_t>(size);
  header->fileSize = fileSize;
  header->attributes = options_.attributes;
  header->writeTime = options_.writeTime;
  for (size_t i = 0; i < name_.size() && i + 1 < kBeamFileNameChars; ++i) header->fileName[i] = name_[i];
  uint8_t bytes[kBeamHeaderSize];
  EncodeBeamHeader(*header, bytes);

  // The header goes first: the connection's line, the size and the bar are
  // shown while the receiver decides on it, not before it leaves. The lines
  // follow one another as they always did; only the header is sooner.
  int error = 0;
  if (!Running()) return;
  SetState(SEND_HEADER);
  if (s->Send(bytes, sizeof bytes, &error) < 0) {
    if (Running()) host_.PostEvent(ev::kSendFailed, static_cast<uint32_t>(error));
    return;
  }
  SetState(SEND_AWAIT_REPLY);
  if (!ShowConnected()) return;
  WorkerLine(1, IDS_BEAM_PREPARING);
  WorkerLine(2, IDS_BEAM_SIZE, fileSize);
  WorkerLine(1, IDS_BEAM_SENDING);
  host_.PostProgress(kBeamProgressStart, fileSize);
  WorkerLine(1, IDS_BEAM_WAITING);
  uint32_t value = 0;
  int got = AwaitAnswer(&value);
  if (got < 0) host_.PostEvent(ev::kNoAnswer, 0);
  if (got <= 0) return;
  if (value != BEAM_ACCEPTED) {
    host_.PostEvent(ev::kRefused, value);
    return;
  }
  SetState(SEND_MAY_GO_ON);

  WorkerLine(1, IDS_BEAM_SENDING);
  uint8_t piece[kBeamPiece], answer[kBeamPiece];
  uint64_t total = 0;
  while (Running()) {
    int64_t n = file->ReadAt(total, piece, sizeof piece);
    if (n <= 0) break;  // the file shrank or cannot be read: no final answer will come
    if (s->Send(piece, static_cast<size_t>(n), &error) < 0) {
      if (Running()) host_.PostEvent(ev::kSendFailed, static_cast<uint32_t>(error));
      return;
    }
    total += static_cast<uint64_t>(n);
    host_.PostProgress(kBeamProgressBytes, static_cast<uint32_t>(total));
    if (total >= fileSize) break;
    state_.store(SEND_AWAIT_FLOW);
    if (!AwaitFlowByte(answer)) return;
    state_.store(SEND_MAY_GO_ON);
  }
  file.reset();
  if (!Running()) return;
  WorkerLine(1, IDS_BEAM_WAITING);
  SetState(SEND_AWAIT_FINAL);
  got = AwaitAnswer(&value);
  if (got < 0) host_.PostEvent(ev::kNoAnswer, 0);
  if (got <= 0) return;
  SetState(SEND_FINAL);
  if (value == BEAM_ACCEPTED) {
    confirmed_.store(1);
    host_.PostEvent(ev::kConfirmed, 0);
  } else {
    host_.PostEvent(ev::kRefused, value);
  }
}

}  // namespace sb
