// RecordWalk: the one walk over a wallet's record stream, the 252-byte
// category and card records from offset 844, each card followed by its data
// block. Every listing, lookup and conversion of the document and the wallet
// check step through records with it, so the tag and length rules live here.
//
// The walk reads ahead in one buffer. A record is given whole (its bytes stay
// valid until the next call); its data block may run past the end of the
// file, which the caller sees from dataLength() against fileSize(). The walk
// ends at the first record that is not a category or a card, at a partial
// record, after a data block that runs past the end, or at a read error; end()
// tells which. A write to the file while walking must be followed by
// Invalidate() (or counted in the `writes` counter given at construction) so
// the read-ahead is dropped.
//
// Ownership: the File is borrowed and must outlive the walk. Failure: a read
// error or missing memory ends the walk (WalkEnd::ReadError). Threads: one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "store/file_io.h"
#include "store/records.h"

namespace sb {

enum class WalkEnd {
  Running,      // not ended yet
  FileEnd,      // the last record (and its data) ended at the file's end
  StrayBytes,   // fewer than 252 bytes left after the last record
  UnknownTag,   // a record whose tag is neither a category nor a card
  DataPastEnd,  // a card's data block runs past the end of the file
  ReadError,    // a read failed or the read-ahead could not be had
};

class RecordWalk {
 public:
  // `writes`, when given, is a counter the owner bumps at every write; the
  // walk drops its read-ahead when it changes.
  RecordWalk(File& file, uint64_t fileSize, const uint64_t* writes = nullptr);
  RecordWalk(const RecordWalk&) = delete;
  RecordWalk& operator=(const RecordWalk&) = delete;

  // Before the first Next: the walk begins at `offset`, where an earlier
  // walk of the same stream found a record to start (or its end).
  void StartAt(uint64_t offset) { pos_ = offset; }
  // Steps to the next record; false once the walk has ended.
  bool Next();

  // The current record (valid after Next returned true).
  uint64_t offset() const { return recordPos_; }
  uint32_t tag() const { return tag_; }
  bool isCard() const { return tag_ == CARD_TAG; }
  const uint8_t* bytes() const { return bytes_; }
  uint32_t id() const { return GetU32(bytes_ + 4); }
  uint32_t dataLength() const { return dataLength_; }  // cards only, else 0
  // Where the record with its data ends (may lie past the file's end).
  uint64_t recordEnd() const { return recordPos_ + kRecordSize + dataLength_; }

  // Copies up to `size` bytes at `offset` from the read-ahead when they lie
  // in it, else reads them. Returns the bytes copied or -1.
  int64_t ReadAt(uint64_t offset, void* buf, size_t size);
  // The bytes [offset, offset + size) where they lie whole in the read-ahead
  // (valid until the next call), else null: nothing is read.
  const uint8_t* BytesAt(uint64_t offset, size_t size);

  // The file changed: drop the read-ahead. With `fileSize`, the next record
  // is looked for at the current one's offset again (it was removed).
  void Invalidate();
  void RestartAtCurrent(uint64_t fileSize);

  WalkEnd end() const { return end_; }
  uint64_t fileSize() const { return fileSize_; }
  // Where the next record would start: after the walk, the offset at which
  // it stopped.
  uint64_t position() const { return pos_; }

 private:
  const uint8_t* Peek();
  void DropIfWritten();

  File& file_;
  uint64_t fileSize_;
  const uint64_t* writes_;
  uint64_t seenWrites_ = 0;
  uint64_t pos_ = kHeaderSize;
  WalkEnd end_ = WalkEnd::Running;
  uint64_t recordPos_ = 0;
  uint32_t tag_ = 0;
  uint32_t dataLength_ = 0;
  const uint8_t* bytes_ = nullptr;  // inside the read-ahead
  std::unique_ptr<uint8_t[]> buf_;  // not zero-filled: only what a read put there is used
  size_t bufCapacity_ = 0;
  uint64_t bufStart_ = 0;
  size_t bufLen_ = 0;
};

}  // namespace sb
