#include "beam/send.h"

#include <system_error>
#include <vector>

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
  stop_.Set();
  running_.store(0);
  changed_.Notify();
  connector_.Shutdown();
}

void SendTransfer::Join() {
  for (std::thread* t : {&connecting_, &reading_, &sending_})
    if (t->joinable()) t->join();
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
      SetState(SEND_STARTING);
      host_.SetLine(1, IDS_BEAM_SEARCHING);
      host_.SetLine(2, IDS_BEAM_CANCEL_HINT);
      running_.store(1);
      try {
        connecting_ = std::thread(&SendTransfer::ConnectingWorker, this);
        goesOn = true;
      } catch (const std::system_error&) {
        host_.SetLine(1, IDS_BEAM_NO_WORKER);
      }
      break;
    case ev::kConnected:
      SetState(SEND_CONNECTED);
      stream_ = connector_.Stream();
      stop_.Reset();
      try {
        reading_ = std::thread(&SendTransfer::ReadingWorker, this);
      } catch (const std::system_error&) {
        host_.SetCodedFailure(ev::kNoReadingWorker);
        break;
      }
      host_.SetLineText(2, u" ");
      try {
        sending_ = std::thread(&SendTransfer::SendingWorker, this);
        goesOn = true;
      } catch (const std::system_error&) {
        host_.SetCodedFailure(ev::kNoSendingWorker);
      }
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
  Stop();
  if (state_.load() == SEND_FINAL) {
    host_.SetLineText(2, u"");
    host_.Beep(true);
    host_.SetLine(1, Confirmed() ? IDS_BEAM_SENT : IDS_BEAM_NOT_CONFIRMED);
  } else {
    host_.Beep(false);
    host_.SetLine(2, IDS_BEAM_FAILED);
  }
}

int SendTransfer::WaitWhileState(int from, int steps, int stepMs) {
  for (int i = 0; i < steps; ++i) {
    changed_.WaitUntil(stepMs, [&] { return state_.load() != from || !Running(); });
    if (!Running()) return 0;
    if (state_.load() != from) return 1;
  }
  return -1;
}

void SendTransfer::ConnectingWorker() {
  int error = 0;
  if (!connector_.Open(&error)) {
    host_.PostEvent(ev::kCannotCreateSocket, static_cast<uint32_t>(error));
    return;
  }
  host_.Animation(true);
  SetState(SEND_DISCOVERING);
  uint32_t id = 0, count = 0;
  for (int i = 0; i < options_.discoveryQueries; ++i) {
    if (!Running()) {
      connector_.Shutdown();
      return;
    }
    count = connector_.Discover(&id);
    if (count > 0) break;
    changed_.WaitUntil(options_.discoveryIntervalMs, [&] { return !Running(); });
  }
  host_.Animation(false);
  if (count == 0) {
    if (!Running()) return;  // stopped during the last wait: quietly
    running_.store(0);
    host_.PostEvent(ev::kNoDevice, 0);
    return;
  }
  if (!connector_.Connect(id, &error))
    host_.PostEvent(ev::kConnectFailed, static_cast<uint32_t>(error));
  else
    host_.PostEvent(ev::kConnected, 0);
}

void SendTransfer::ReadingWorker() {
  BeamStream* s = stream_;
  uint8_t buf[kBeamPiece];
  uint8_t answer[4];
  size_t have = 0;
  int haveFor = -1;  // the state the gathered answer bytes belong to
  while (Running()) {
    int error = 0;
    int ready = s->WaitReadable(1000, &error);
    int state = state_.load();
    if (state != SEND_AWAIT_REPLY && state != SEND_AWAIT_FLOW && state != SEND_AWAIT_FINAL) {
      // Bytes may already wait for the state the sending worker is about to
      // enter: look again once it has.
      changed_.WaitUntil(ready != 0 ? 10 : 0, [&] { return state_.load() != state || !Running(); });
      continue;
    }
    if (ready < 0) {
      host_.PostEvent(ev::kRecvFailed, static_cast<uint32_t>(error));
      return;
    }
    if (ready == 0) {
      if (stop_.Wait(150)) {
        if (!Running()) return;  // the owner stopped the transfer
        host_.PostEvent(ev::kClosed, 0);
        s->Shutdown();
        return;
      }
      continue;
    }
    int n = s->Recv(buf, sizeof buf, &error);
    if (n < 0) {
      if (error == kBeamWouldBlock) continue;
      if (!Running()) return;
      if (error == kBeamConnectionReset)
        host_.PostEvent(ev::kReset, 0);
      else
        host_.PostEvent(ev::kRecvFailed, static_cast<uint32_t>(error));
      return;
    }
    if (n == 0) {
      if (!Running()) return;
      host_.PostEvent(ev::kClosed, 0);
      s->Shutdown();
      stop_.Set();
      return;
    }
    if (state == SEND_AWAIT_FLOW) {
      if (buf[0] == BEAM_CHUNK_OK) {
        SetState(SEND_MAY_GO_ON);
        continue;
      }
      host_.PostEvent(ev::kRefused, 0);
      return;
    }
    // A 4-byte answer may come in more than one piece; bytes after it are dropped.
    if (haveFor != state) {
      have = 0;
      haveFor = state;
    }
    for (int i = 0; i < n && have < 4; ++i) answer[have++] = buf[i];
    if (have < 4) continue;
    uint32_t value = GetU32(answer);
    have = 0;
    haveFor = -1;
    if (state == SEND_AWAIT_REPLY) {
      if (value == BEAM_ACCEPTED) {
        SetState(SEND_MAY_GO_ON);
        continue;
      }
      host_.PostEvent(ev::kRefused, value);
      return;
    }
    SetState(SEND_FINAL);
    if (value == BEAM_ACCEPTED) {
      confirmed_.store(1);
      host_.PostEvent(ev::kConfirmed, 0);
    } else {
      host_.PostEvent(ev::kRefused, value);
    }
    return;
  }
}

void SendTransfer::SendingWorker() {
  BeamStream* s = stream_;
  WorkerLine(1, IDS_BEAM_PREPARING);
  BeamHeader header;
  if (!FileDigest(fs_, path_, header.digest)) {
    // The digest stays zero: the receiver's check then fails.
    for (uint8_t& b : header.digest) b = 0;
  }
  std::unique_ptr<File> file = fs_.Open(path_, OpenMode::kReadShared);
  if (!file) {
    host_.PostEvent(ev::kCannotOpenFile, 0);
    return;
  }
  int64_t size = file->Size();
  if (size == 0) {
    file.reset();
    host_.PostEvent(ev::kEmptyFile, 0);
    return;
  }
  if (size < 0 || size > 0xFFFFFFFFll) {  // the header holds 32 bits
    host_.PostEvent(ev::kCannotOpenFile, 0);
    return;
  }
  const uint32_t fileSize = static_cast<uint32_t>(size);
  WorkerLine(2, IDS_BEAM_SIZE, fileSize);
  header.fileSize = fileSize;
  header.attributes = options_.attributes;
  header.writeTime = options_.writeTime;
  for (size_t i = 0; i < name_.size() && i + 1 < kBeamFileNameChars; ++i) header.fileName[i] = name_[i];
  uint8_t bytes[kBeamHeaderSize];
  EncodeBeamHeader(header, bytes);
  WorkerLine(1, IDS_BEAM_SENDING);
  host_.PostProgress(kBeamProgressStart, fileSize);

  int error = 0;
  SetState(SEND_HEADER);
  if (s->Send(bytes, sizeof bytes, &error) < 0) {
    if (Running()) host_.PostEvent(ev::kSendFailed, static_cast<uint32_t>(error));
    return;
  }
  SetState(SEND_AWAIT_REPLY);
  WorkerLine(1, IDS_BEAM_WAITING);
  int w = WaitWhileState(SEND_AWAIT_REPLY, options_.answerSteps, options_.answerStepMs);
  if (w < 0) host_.PostEvent(ev::kNoAnswer, 0);
  if (w <= 0) return;

  WorkerLine(1, IDS_BEAM_SENDING);
  std::vector<uint8_t> piece(kBeamPiece);
  uint64_t total = 0;
  bool done = false;
  while (!done && Running()) {
    int64_t n = file->ReadAt(total, piece.data(), piece.size());
    if (n <= 0) break;  // the file shrank or cannot be read: no final answer will come
    if (s->Send(piece.data(), static_cast<size_t>(n), &error) < 0) {
      if (Running()) host_.PostEvent(ev::kSendFailed, static_cast<uint32_t>(error));
      return;
    }
    total += static_cast<uint64_t>(n);
    host_.PostProgress(kBeamProgressBytes, static_cast<uint32_t>(total));
    if (total >= fileSize) {
      done = true;
      break;
    }
    SetState(SEND_AWAIT_FLOW);
    // No time limit: the user cancels, or the connection fails.
    changed_.WaitUntil(INT32_MAX, [&] { return state_.load() != SEND_AWAIT_FLOW || !Running(); });
    if (state_.load() != SEND_MAY_GO_ON) break;
  }
  file.reset();
  if (!Running()) return;
  WorkerLine(1, IDS_BEAM_WAITING);
  SetState(SEND_AWAIT_FINAL);
  if (WaitWhileState(SEND_AWAIT_FINAL, options_.answerSteps, options_.answerStepMs) < 0)
    host_.PostEvent(ev::kNoAnswer, 0);
}

}  // namespace sb
