/*
 * Two checks of received data against a simulated peer or wallet, where a broken rule aborts and
 * so counts as a crash. The first scripts a sink from the leading bytes, feeds the rest to the
 * receiving machine in pieces, then compares the machine's state with what the sink and the reply
 * stream recorded. The second parses a card file, saves the card in a fresh in-memory wallet and
 * compares what comes back.
 */
#include "tests/fuzz/fuzz_beam_targets.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "beam/protocol.h"
#include "beam/receive.h"
#include "store/bytes.h"
#include "store/wallet_document.h"
#include "tests/native/reliability/sim_fs.h"

namespace sbfuzz {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Replies : sb::BeamStream {
  std::vector<uint8_t> sent;
  int Send(const uint8_t* d, size_t n, int*) override {
    sent.insert(sent.end(), d, d + n);
    return static_cast<int>(n);
  }
  // Nothing ever comes in.
  int RecvWithin(uint8_t*, size_t, int, int* e) override {
    *e = sb::kBeamWouldBlock;
    return -1;
  }
  void Shutdown() override {}
};

struct Sink : sb::ReceiveSink {
  uint64_t free = 0;
  bool knowsFree = true, canCreate = true;
  // SIZE_MAX stands for no write limit.
  size_t failWriteAt = SIZE_MAX;
  bool open = false;
  int creates = 0;
  std::vector<uint8_t> out;
  bool FreeStorage(uint64_t* b) override {
    *b = free;
    return knowsFree;
  }
  bool CreateOutput() override {
    ++creates;
    open = canCreate;
    return canCreate;
  }
  bool WriteOutput(const uint8_t* d, size_t n) override {
    Check(open);
    // A piece that would pass the limit is refused whole. With a limit of 128, pieces of 100 and
    // 28 bytes are kept and one more byte fails.
    if (out.size() + n > failWriteAt) return false;
    out.insert(out.end(), d, d + n);
    return true;
  }
  void CloseOutput() override { open = false; }
};

}  // namespace

void FuzzBeamReceive(const uint8_t* data, size_t size) {
  if (size < 4) return;
  Sink sink;
  uint8_t mode = data[0];
  sink.knowsFree = (mode & 1) == 0;
  sink.canCreate = (mode & 2) == 0;
  sink.free = (mode & 4) ? 20000 : (1ull << 33);
  if (mode & 8) sink.failWriteAt = data[1] * 64u;
  uint32_t pieceSeed = data[2] | (data[3] << 8);
  data += 4;
  size -= 4;
  Replies replies;
  sb::ReceiveMachine m(sink, replies);
  size_t at = 0;
  uint32_t seed = pieceSeed | 1;
  sb::ReceiveStep step = sb::ReceiveStep::More;
  while (at < size) {
    // The piece sizes, 1 to 4096 bytes, depend on the input alone, so a failing input replays with
    // the same cuts. With bytes 2 and 3 zero, the seed goes from 1 to 1103527590 and the first
    // piece is 1663 bytes, or less if the input is shorter.
    seed = seed * 1103515245u + 12345u;
    size_t n = 1 + (seed >> 8) % 4096;
    if (n > size - at) n = size - at;
    step = m.Feed(data + at, n);
    at += n;
    if (step != sb::ReceiveStep::More) break;
  }
  Check(sink.creates <= 1);
  if (m.HasHeader()) {
    // Never more kept than announced, and every answer is a known one.
    Check(sink.out.size() <= m.Header().fileSize);
    Check(m.Header().kind == 1 && m.Header().fileSize > 0);
    Check(sink.free >= m.Header().fileSize + sb::kBeamSpareStorage && sink.knowsFree);
  } else {
    Check(sink.out.empty());
  }
  if (step == sb::ReceiveStep::Complete) {
    Check(sink.out.size() == m.Header().fileSize);
    Check(replies.sent.size() >= 8 && sb::GetU32(replies.sent.data() + replies.sent.size() - 4) == sb::BEAM_ACCEPTED);
  }
  if (m.State() != sb::RECEIVE_CONTENT) Check(!sink.open);
  // The first four bytes answer the header and the last four may be the final answer, so the
  // single-byte chunk answers lie between them. With 10 bytes sent, indexes 4 and 5 are checked.
  for (size_t i = 4; i + 4 < replies.sent.size(); ++i)
    Check(replies.sent[i] == sb::BEAM_CHUNK_OK || replies.sent[i] == sb::BEAM_CHUNK_FAILED);
}

void FuzzBeamCardFile(const uint8_t* data, size_t size) {
  sb::CardRecord record;
  const uint8_t* cardData = nullptr;
  uint32_t length = 0;
  if (sb::ParseBeamCardFile(data, size, &record, &cardData, &length) != sb::BeamCardFileStatus::Ok) return;
  Check(length == size - sb::kBeamCardFixed && record.dataLength == length);
  sbtest::SimFileSystem fs;
  sb::WalletDocument doc(fs);
  if (doc.Open(u"/w/beam.wal", u"Old-secret 1") != sb::OpenResult::Created) return;
  // The input's length picks the category: an odd size gives a protected one, an even size a plain
  // one. The last check expects the stored card's encryption flag to match.
  uint32_t category = doc.AddCategory(u"Inbox", 1, size % 2, 1);
  record.id = 0;
  record.categoryId = category;
  uint32_t id = doc.SaveCard(record, cardData);
  if (!id) return;
  sb::CardRecord back;
  sb::SecureBytes got;
  uint32_t gotLength = 0;
  Check(doc.ReadCard(id, &back, &got, &gotLength) == 1);
  Check(gotLength == length && (length == 0 || std::memcmp(got.data(), cardData, length) == 0));
  Check(back.categoryId == category && back.dataEncrypted == size % 2);
}

}  // namespace sbfuzz
