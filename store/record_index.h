// RecordIndex: where each record of the open wallet's stream lies, made by
// one walk and kept true by the changes that append or cut records. It
// answers "where is the record with this id" and "where are this category's
// cards" without walking the file again, and knows an id at or above every
// id in the stream.
//
// A lookup by id walks only as far as the record: the index then covers the
// stream up to there, and the next lookup that needs more walks on from
// where the last one stopped. Listings of a category, the highest id and the
// stream's end need the whole stream.
//
// The index matches the file only while the file's streamWrites() counter
// stays where it was when the index was made or last told of a change; any
// other write to the stream (a rewrite in place, a rollback) leaves it stale,
// and Ensure walks again. Offsets come from the file, so a reader checks the
// record it finds there before trusting it (and calls Drop when it differs).
//
// A record id may occur more than once (a card while SaveCard replaces it):
// Lookup gives the first in file order, CardsOf lists every card record.
//
// Failure: a read error or missing memory leaves no index (Ensure false);
// nothing throws out of here. Threads: the document's.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/record_walk.h"
#include "store/wallet_file.h"

namespace sb {

class RecordIndex {
 public:
  explicit RecordIndex(WalletFile& file) : file_(file) {}
  RecordIndex(const RecordIndex&) = delete;
  RecordIndex& operator=(const RecordIndex&) = delete;

  // Forgets everything: the next Ensure walks.
  void Drop() { Clear(); }
  // Made and still matching the file.
  bool Current() const { return built_ && stamp_ == file_.streamWrites(); }
  // A lookup's walk has covered part of the stream, still matching the file.
  bool Partial() const { return partial_ && stamp_ == file_.streamWrites(); }
  // Current, walking the stream once when it is not (on from where a
  // lookup's walk stopped, when that still matches).
  bool Ensure();

  // Learns one record from a walk of the whole stream that someone else is
  // making (the open's listing), so the index needs no walk of its own:
  // Start, then Learn for each record in file order, then Finish when the
  // walk has ended. Does nothing while the index is current.
  void Start();
  void Reserve(size_t records);  // room for about this many to learn
  void Learn(const RecordWalk& w);
  void Finish(const RecordWalk& w);  // the walk has ended
  void Abandon();                    // the walk stopped short

  // The first record with this tag and id, walking no further than it.
  // False when the stream has none (or cannot be walked).
  bool Lookup(uint32_t tag, uint32_t id, uint64_t* offset);
  // Where the whole stream's walk stopped: after the last whole record (past
  // the file's end when that record's data runs past it); needs Current().
  uint64_t WalkStop() const { return streamEnd_; }
  // Whether the whole stream's walk ended at the end of a `fileSize`-byte
  // file (a record appended there is met by the next walk); needs Current().
  bool EndsAtFileEnd(int64_t fileSize) const {
    return built_ && end_ == WalkEnd::FileEnd && fileSize >= 0 && streamEnd_ == static_cast<uint64_t>(fileSize);
  }
  // The offsets of a category's card records in file order (null: none);
  // needs Current(), valid until the next change.
  const std::vector<uint64_t>* CardsOf(uint32_t categoryId);
  // At or above every id in the stream (removals leave it); needs Current().
  uint32_t Highest();

  // A record (`size` bytes with its data) written at the end of a walkable
  // stream, and a range cut out with everything after it moved down: the
  // index follows when it was current just before the write.
  void Appended(uint32_t tag, uint32_t id, uint32_t categoryId, uint64_t offset, uint64_t size, bool wasCurrent);
  void Removed(uint64_t offset, uint64_t size, bool wasCurrent);
  // Several ranges (offset, size) cut in one pass: in file order, apart.
  using Range = std::pair<uint64_t, uint64_t>;
  void Removed(const std::vector<Range>& ranges, bool wasCurrent);

 private:
  void Clear();
  void Add(uint32_t tag, uint32_t id, uint32_t categoryId, uint64_t offset);
  void AddFrom(const RecordWalk& w);
  // What a walk learned goes into the maps at the first question, so a
  // listing nobody asks more of costs a list of offsets only.
  void Settle();
  // Walks on from where the index stops, until `stop` (tag, id) is met or
  // the stream ends; true when it was met. Starts afresh when what the index
  // holds no longer matches the file.
  bool WalkOn(uint32_t tag, uint32_t id, bool stop);

  WalletFile& file_;
  bool built_ = false;     // the whole stream
  bool partial_ = false;   // the stream up to walked_
  bool learning_ = false;
  uint64_t walked_ = 0;    // where a partial index's walk goes on
  WalkEnd end_ = WalkEnd::Running;  // how the whole stream's walk ended
  uint64_t streamEnd_ = 0;          // and where
  uint64_t stamp_ = 0;  // the file's streamWrites() it matches
  // Key: the id, with bit 32 set for a card. The first record of each key as
  // the walk meets it, and any later ones.
  std::unordered_map<uint64_t, uint64_t> first_;
  std::multimap<uint64_t, uint64_t> later_;
  // Each category's cards (by the card's category id), in file order.
  std::unordered_map<uint32_t, std::vector<uint64_t>> cards_;
  uint32_t highest_ = 0;
  struct Learned {
    uint64_t offset;
    uint32_t tag, id, categoryId;
  };
  std::vector<Learned> learned_;  // in file order, not yet in the maps
};

}  // namespace sb
