// The one walk over the record stream. See record_walk.h.
#include "store/record_walk.h"

#include <cstring>
#include <new>

#include "store/bytes.h"

namespace sb {
namespace {
// Read-ahead of a walk; large enough to hold dozens of records with their data.
constexpr size_t kWalkBuffer = 256 * 1024;
}  // namespace

// Takes the counter's present value as already seen, so only writes made after construction drop
// the read-ahead. Without a counter, the caller's Invalidate is the only thing that drops it.
RecordWalk::RecordWalk(File& file, uint64_t fileSize, const uint64_t* writes)
    : file_(file), fileSize_(fileSize), writes_(writes), seenWrites_(writes ? *writes : 0) {}

void RecordWalk::Invalidate() {
  bufLen_ = 0;
  bytes_ = nullptr;
}

// Also revives a walk that had ended. With a card at 844 and 100 data bytes, pos_ goes from 1196
// back to 844, where the record that moved up now starts.
void RecordWalk::RestartAtCurrent(uint64_t fileSize) {
  Invalidate();
  fileSize_ = fileSize;
  pos_ = recordPos_;
  end_ = WalkEnd::Running;
}

// Makes the record at pos_ stand whole in the read-ahead and returns it there
// (valid until the next call), or null.
const uint8_t* RecordWalk::Peek() {
  DropIfWritten();
  if (bufLen_ > 0 && pos_ >= bufStart_ && pos_ + kRecordSize <= bufStart_ + bufLen_) {
    return buf_.get() + (pos_ - bufStart_);
  }
  // Cannot wrap: Next calls this only with at least one whole record left.
  const uint64_t left = fileSize_ - pos_;
  const size_t want = left < kWalkBuffer ? static_cast<size_t>(left) : kWalkBuffer;
  if (bufCapacity_ < want) {
    buf_.reset(new (std::nothrow) uint8_t[want]);
    bufCapacity_ = buf_ ? want : 0;
    if (!buf_) return nullptr;
  }
  const int64_t n = file_.ReadAt(pos_, buf_.get(), want);
  // A short read is good enough as long as it holds one whole record; an error (-1) lands here
  // too.
  if (n < static_cast<int64_t>(kRecordSize)) {
    bufLen_ = 0;
    return nullptr;
  }
  bufStart_ = pos_;
  bufLen_ = static_cast<size_t>(n);
  return buf_.get();
}

bool RecordWalk::Next() {
  if (end_ != WalkEnd::Running) return false;
  // The first test keeps the unsigned subtraction from wrapping.
  if (pos_ >= fileSize_ || fileSize_ - pos_ < kRecordSize) {
    // A card whose data runs over is still returned first; the next call ends the walk. In a file
    // of 1100 bytes, a card at 844 with 10 data bytes puts pos_ at 1106: DataPastEnd.
    end_ = pos_ == fileSize_ ? WalkEnd::FileEnd : pos_ > fileSize_ ? WalkEnd::DataPastEnd : WalkEnd::StrayBytes;
    return false;
  }
  const uint8_t* b = Peek();
  if (!b) {
    end_ = WalkEnd::ReadError;
    return false;
  }
  const uint32_t t = GetU32(b);
  if (t != CATEGORY_TAG && t != CARD_TAG) {
    end_ = WalkEnd::UnknownTag;
    return false;
  }
  recordPos_ = pos_;
  tag_ = t;
  bytes_ = b;
  dataLength_ = t == CARD_TAG ? GetU32(b + crd::kDataLength) : 0;
  pos_ = recordPos_ + kRecordSize + dataLength_;
  return true;
}

void RecordWalk::DropIfWritten() {
  if (writes_ && *writes_ != seenWrites_) {
    bufLen_ = 0;
    seenWrites_ = *writes_;
  }
}

const uint8_t* RecordWalk::BytesAt(uint64_t offset, size_t size) {
  DropIfWritten();
  // Compares by subtraction, so a huge size cannot overflow the sum.
  if (bufLen_ > 0 && offset >= bufStart_ && offset - bufStart_ <= bufLen_ && size <= bufLen_ - (offset - bufStart_)) {
    return buf_.get() + (offset - bufStart_);
  }
  return nullptr;
}

int64_t RecordWalk::ReadAt(uint64_t offset, void* buf, size_t size) {
  if (const uint8_t* at = BytesAt(offset, size)) {
    std::memcpy(buf, at, size);
    return static_cast<int64_t>(size);
  }
  return file_.ReadAt(offset, buf, size);
}

}  // namespace sb
