// The wire format and the receiving state machine fed directly: the card
// file's checks, the header, and what a hostile sender gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "beam/protocol.h"
#include "beam/receive.h"
#include "store/bytes.h"

namespace sb {
namespace {

// Sets only the record's dataLength; the data itself goes to BuildBeamCardFile as a separate
// pointer, so the number passed here must match the bytes the caller supplies.
CardRecord SampleCard(uint32_t dataLength) {
  CardRecord r;
  r.id = 0xA00F;
  r.categoryId = 0xA002;
  r.icon = 17;
  r.cardTextColour = 0x00112233;
  r.dataLength = dataLength;
  SetFixedText(r.name, u"Bank card");
  return r;
}

TEST(BeamCardFile, RoundTripsRecordAndData) {
  std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
  SecureBytes file;
  ASSERT_TRUE(BuildBeamCardFile(SampleCard(7), data.data(), &file));
  // 260 fixed bytes plus 7 of data. The odd length is kept as it is, so card data is not padded in
  // this file.
  ASSERT_EQ(file.size(), 267u);
  // Compared as raw bytes to pin the byte order: CC 0B 00 00, low byte first, is 3020. Bytes 4 to
  // 7 then hold the size of the whole file, these first fields included.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{0xCC, 0x0B, 0, 0}));
  EXPECT_EQ(GetU32(file.data() + 4), 267u);
  CardRecord r;
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(ParseBeamCardFile(file.data(), file.size(), &r, &p, &n), BeamCardFileStatus::Ok);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(std::vector<uint8_t>(p, p + n), data);
  EXPECT_EQ(FixedText(r.name), u"Bank card");
  EXPECT_EQ(r.icon, 17u);
  EXPECT_EQ(r.cardTextColour, 0x00112233u);
}

TEST(BeamCardFile, CardWithoutDataIs260Bytes) {
  SecureBytes file;
  ASSERT_TRUE(BuildBeamCardFile(SampleCard(0), nullptr, &file));
  EXPECT_EQ(file.size(), 260u);
  CardRecord r;
  // Both outputs start with junk, so the checks below prove that the parser itself sets them to
  // null and 0 when the card has no data.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(1);
  uint32_t n = 9;
  ASSERT_EQ(ParseBeamCardFile(file.data(), file.size(), &r, &p, &n), BeamCardFileStatus::Ok);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(p, nullptr);
}

TEST(BeamCardFile, DamagedFilesAreRefused) {
  SecureBytes good;
  std::vector<uint8_t> data(40, 0xAB);
  ASSERT_TRUE(BuildBeamCardFile(SampleCard(40), data.data(), &good));
  // Each case cuts the 300-byte file (260 + 40) to size and overwrites one 32-bit value. The
  // record starts at byte 8 and its dataLength lies 68 bytes in, hence 8 + 68. "short" writes the
  // correct magic back, so only the length of 259 can be at fault. In "dataLength huge", 260 +
  // 0xFFFFFFF0 wraps to 244 in 32 bits, so a plain 32-bit sum would come out small.
  struct Case {
    const char* what;
    size_t size;
    size_t patchAt;
    uint32_t patch;
    BeamCardFileStatus want;
  } cases[] = {
      {"short", 259, 0, BEAM_CARD_MAGIC, BeamCardFileStatus::TooShort},
      {"magic", 300, 0, 3021, BeamCardFileStatus::WrongMagic},
      {"total larger", 300, 4, 301, BeamCardFileStatus::WrongTotal},
      {"total smaller", 300, 4, 260, BeamCardFileStatus::WrongTotal},
      {"dataLength larger", 300, 8 + 68, 41, BeamCardFileStatus::WrongLength},
      {"dataLength smaller", 300, 8 + 68, 39, BeamCardFileStatus::WrongLength},
      {"dataLength huge", 300, 8 + 68, 0xFFFFFFF0u, BeamCardFileStatus::WrongLength},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps patches from adding up. The patch needs four bytes from
    // patchAt on, which the smallest copy of 259 bytes still has.
    SecureBytes f(good.begin(), good.begin() + std::min(c.size, good.size()));
    PutU32(f.data() + c.patchAt, c.patch);
    CardRecord r;
    const uint8_t* p;
    uint32_t n;
    EXPECT_EQ(ParseBeamCardFile(f.data(), c.size, &r, &p, &n), c.want) << c.what;
  }
}

TEST(BeamHeader, EncodesAtTheWireOffsets) {
  BeamHeader h;
  h.fileSize = 0x01020304;
  h.attributes = 0x80;
  h.fileName[0] = u's';
  // All eight bytes differ, as they do in the digest, so a swapped or shifted byte shows up in the
  // checks.
  h.writeTime = 0x1122334455667788ull;
  for (int i = 0; i < 16; ++i) h.digest[i] = static_cast<uint8_t>(i + 1);
  uint8_t b[kBeamHeaderSize];
  EncodeBeamHeader(h, b);
  EXPECT_EQ(GetU32(b), 552u);
  EXPECT_EQ(GetU32(b + 4), 0x01020304u);
  EXPECT_EQ(GetU32(b + 8), 1u);
  EXPECT_EQ(GetU16(b + 16), u's');
  EXPECT_EQ(GetU64(b + 528), 0x1122334455667788ull);
  // The digest fills the last 16 of the 552 bytes, 536 to 551, directly after the 8-byte write
  // time at 528.
  EXPECT_EQ(b[536], 1);
  EXPECT_EQ(b[551], 16);
  BeamHeader d = DecodeBeamHeader(b);
  EXPECT_EQ(d.fileSize, h.fileSize);
  EXPECT_EQ(0, std::memcmp(d.digest, h.digest, 16));
}

// ---- The receiving machine against hostile senders ----------------------------------

struct ReplyRecorder : BeamStream {
  std::vector<uint8_t> sent;
  bool fail = false;
  // Takes the whole buffer or fails, so replies pile up in sent in the order they were made. A
  // test can therefore check their number as well as their content.
  int Send(const uint8_t* d, size_t n, int* e) override {
    if (fail) {
      *e = 10054;
      return -1;
    }
    sent.insert(sent.end(), d, d + n);
    return static_cast<int>(n);
  }
  // Nothing ever comes in.
  int RecvWithin(uint8_t*, size_t, int, int* e) override {
    *e = kBeamWouldBlock;
    return -1;
  }
  void Shutdown() override {}
};

// Keeps the received file in memory and lets a test choose the free space and whether creating or
// writing succeeds.
struct MemorySink : ReceiveSink {
  uint64_t free = 1 << 30;
  bool canCreate = true, canWrite = true, created = false, open = false;
  uint32_t noSpace = 0;
  std::vector<uint8_t> out;
  bool FreeStorage(uint64_t* b) override {
    *b = free;
    return true;
  }
  void NoSpace(uint32_t s) override { noSpace = s; }
  // One result sets both flags, but only open is cleared on closing. created thus still tells
  // afterwards whether an output was ever made.
  bool CreateOutput() override { return created = open = canCreate; }
  // Refuses data while no output is open, so a write before creation or after closing comes back
  // as a failure instead of slipping into out.
  bool WriteOutput(const uint8_t* d, size_t n) override {
    if (!canWrite || !open) return false;
    out.insert(out.end(), d, d + n);
    return true;
  }
  void CloseOutput() override { open = false; }
};

// Encodes a normal header, then overwrites its length field, so a test can announce a length the
// encoder would not write. The buffer follows that length, zero-filled: 553 gives one extra byte.
// It has at least 4 bytes, to hold the length field, and at most 200000, so a huge announced
// length costs no memory.
std::vector<uint8_t> Header(uint32_t length, uint32_t size, uint32_t kind = 1) {
  BeamHeader h;
  h.fileSize = size;
  h.kind = kind;
  std::vector<uint8_t> b(kBeamHeaderSize);
  EncodeBeamHeader(h, b.data());
  PutU32(b.data(), length);
  b.resize(length < 4 ? 4 : length > 200000 ? 200000 : length, 0);
  return b;
}

uint32_t FirstReply(const ReplyRecorder& r) { return r.sent.size() >= 4 ? GetU32(r.sent.data()) : 0; }

TEST(ReceiveMachine, RefusesHeadersItCannotTake) {
  // The size limit cases offer 1 << 40 bytes free, so lack of space cannot be what refuses them.
  // The space rule is size + 10000 <= free: for a file of 100 bytes, 10100 is just enough and
  // 10099 is not. Header lengths from 552 to 1024 pass, 1025 does not.
  struct Case {
    const char* what;
    uint32_t length, size, kind;
    uint64_t free;
    uint32_t reply;
    bool created;
  } cases[] = {
      {"file of 0 bytes", 552, 0, 1, 1 << 30, BEAM_CANNOT_CREATE, false},
      {"file of 4 GiB", 552, 0xFFFFFFFFu, 1, 1ull << 40, BEAM_CANNOT_CREATE, false},
      {"file over the largest card", 552, kBeamMaxFileSize + 1, 1, 1ull << 40, BEAM_CANNOT_CREATE, false},
      {"file of the largest card", 552, kBeamMaxFileSize, 1, 1ull << 40, BEAM_ACCEPTED, true},
      {"header length 4", 4, 10, 1, 1 << 30, BEAM_CANNOT_CREATE, false},
      {"header length 100000", 100000, 10, 1, 1 << 30, BEAM_CANNOT_CREATE, false},
      {"kind 2", 552, 10, 2, 1 << 30, BEAM_CANNOT_CREATE, false},
      {"size + 10000 above free", 552, 100, 1, 10099, BEAM_NO_SPACE, false},
      {"size + 10000 equal to free", 552, 100, 1, 10100, BEAM_ACCEPTED, true},
      {"header length 553", 553, 10, 1, 1 << 30, BEAM_ACCEPTED, true},
      {"header length 1024", 1024, 10, 1, 1 << 30, BEAM_ACCEPTED, true},
      {"header length 1025", 1025, 10, 1, 1 << 30, BEAM_CANNOT_CREATE, false},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    sink.free = c.free;
    ReplyRecorder replies;
    ReceiveMachine m(sink, replies);
    std::vector<uint8_t> h = Header(c.length, c.size, c.kind);
    ReceiveStep step = m.Feed(h.data(), h.size());
    EXPECT_EQ(FirstReply(replies), c.reply) << c.what;
    EXPECT_EQ(replies.sent.size(), 4u) << c.what;
    EXPECT_EQ(sink.created, c.created) << c.what;
    EXPECT_EQ(step, c.created ? ReceiveStep::More : ReceiveStep::Refused) << c.what;
    // The sink is told the bare file size, 100 here, without the 10000 added for the comparison.
    if (c.reply == BEAM_NO_SPACE) EXPECT_EQ(sink.noSpace, c.size) << c.what;
  }
}

TEST(ReceiveMachine, GathersAHeaderSplitAtEveryByte) {
  std::vector<uint8_t> h = Header(552, 3);
  // Cuts fall at 1, 38, 75 and so on up to 519. The first leaves even the 4-byte length field
  // incomplete, and no reply may go out until the rest has arrived.
  for (size_t cut = 1; cut < h.size(); cut += 37) {
    MemorySink sink;
    ReplyRecorder replies;
    ReceiveMachine m(sink, replies);
    EXPECT_EQ(m.Feed(h.data(), cut), ReceiveStep::More);
    EXPECT_TRUE(replies.sent.empty());
    EXPECT_EQ(m.Feed(h.data() + cut, h.size() - cut), ReceiveStep::More);
    EXPECT_EQ(FirstReply(replies), BEAM_ACCEPTED) << cut;
  }
}

// The sender has to wait for the answer to its header. One byte too many in the same piece refuses
// the transfer before any output is created.
TEST(ReceiveMachine, ContentBeforeTheReplyIsRefused) {
  MemorySink sink;
  ReplyRecorder replies;
  ReceiveMachine m(sink, replies);
  std::vector<uint8_t> h = Header(552, 3);
  h.push_back(1);
  EXPECT_EQ(m.Feed(h.data(), h.size()), ReceiveStep::Refused);
  EXPECT_EQ(FirstReply(replies), BEAM_CANNOT_CREATE);
  EXPECT_FALSE(sink.created);
}

// Content after an accepted header of `size` bytes, in pieces of `piece`.
struct ContentRun {
  // Members are constructed in the order declared, so sink and replies have to stand before m,
  // which is built from them.
  MemorySink sink;
  ReplyRecorder replies;
  ReceiveMachine m{sink, replies};
  explicit ContentRun(uint32_t size) {
    std::vector<uint8_t> h = Header(552, size);
    m.Feed(h.data(), h.size());
    // Drops the 4-byte answer to the header, so the tests see only the replies to content.
    replies.sent.clear();
  }
  ReceiveStep Send(size_t n, uint8_t fill = 7) {
    std::vector<uint8_t> b(n, fill);
    return m.Feed(b.data(), n);
  }
};

TEST(ReceiveMachine, AnswersEvery2048BytesButTheLast) {
  // flowBytes counts the 'U' bytes expected before the final answer. 5000 bytes in pieces of 2048
  // earn two, at 2048 and 4096; the last 904 bytes get the 4-byte answer instead. 4096 bytes earn
  // only one, since the second boundary is also the end.
  struct Case {
    uint32_t size;
    size_t piece;
    size_t flowBytes;
  } cases[] = {{100, 100, 0}, {2048, 2048, 0}, {4096, 2048, 1}, {6144, 2048, 2}, {5000, 2048, 2},
               {5000, 1000, 1}, {4096, 1, 1}};
  for (const Case& c : cases) {
    ContentRun r(c.size);
    uint32_t left = c.size;
    ReceiveStep step = ReceiveStep::More;
    while (left > 0) {
      size_t n = left < c.piece ? left : c.piece;
      step = r.Send(n);
      left -= static_cast<uint32_t>(n);
      if (left) ASSERT_EQ(step, ReceiveStep::More);
    }
    EXPECT_EQ(step, ReceiveStep::Complete) << c.size;
    ASSERT_EQ(r.replies.sent.size(), c.flowBytes + 4) << c.size;
    for (size_t i = 0; i < c.flowBytes; ++i) EXPECT_EQ(r.replies.sent[i], 'U');
    EXPECT_EQ(GetU32(r.replies.sent.data() + c.flowBytes), BEAM_ACCEPTED);
    EXPECT_EQ(r.sink.out.size(), c.size);
    EXPECT_FALSE(r.sink.open);
  }
}

TEST(ReceiveMachine, ContentLongerThanAnnouncedWritesNothingPastIt) {
  ContentRun r(3000);
  EXPECT_EQ(r.Send(2048), ReceiveStep::More);
  // 952 bytes are still due, so this piece is too long. It is dropped whole: not even the 952
  // bytes that would fit are written.
  EXPECT_EQ(r.Send(2048), ReceiveStep::Overrun);
  EXPECT_EQ(r.sink.out.size(), 2048u);
  EXPECT_EQ(r.m.State(), RECEIVE_COMPLETE + 1);
  EXPECT_EQ(r.Send(10), ReceiveStep::More);  // ignored from now on
  EXPECT_EQ(r.sink.out.size(), 2048u);
}

TEST(ReceiveMachine, AFailedWriteAnswersWithTheQuoteOnce) {
  // One piece reaches the 2048 bytes that would earn a 'U' and one does not. The failed write must
  // replace that answer, not come in addition to it.
  for (size_t piece : {size_t(2048), size_t(100)}) {
    ContentRun r(10000);
    r.sink.canWrite = false;
    EXPECT_EQ(r.Send(piece), ReceiveStep::WriteFailed);
    EXPECT_EQ(r.replies.sent, std::vector<uint8_t>{'"'}) << piece;
    EXPECT_FALSE(r.sink.open);
  }
}

TEST(ReceiveMachine, AFailedAnswerEndsTheTransfer) {
  ContentRun r(5000);
  r.replies.fail = true;
  // The piece is written, but the 'U' due at 2048 bytes cannot be sent. That alone ends the
  // transfer and closes the output.
  EXPECT_EQ(r.Send(2048), ReceiveStep::AnswerFailed);
  EXPECT_FALSE(r.sink.open);
}

}  // namespace
}  // namespace sb
