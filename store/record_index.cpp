// The record index of the open wallet. See record_index.h for the contract.
#include "store/record_index.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "store/bytes.h"
#include "store/record_walk.h"

namespace sb {
namespace {
// Ids are 32 bits, so bit 32 keeps the two kinds apart: card 7 gets 0x100000007, while category 7
// stays 7.
uint64_t IndexKey(uint32_t tag, uint32_t id) { return (tag == CARD_TAG ? 1ull << 32 : 0) | id; }
}  // namespace

// stamp_ keeps its old value: it is compared only while built_, partial_ or learning_ is set, and
// all three go false here.
void RecordIndex::Clear() {
  built_ = false;
  partial_ = false;
  learning_ = false;
  walked_ = 0;
  end_ = WalkEnd::Running;
  streamEnd_ = 0;
  first_.clear();
  later_.clear();
  cards_.clear();
  highest_ = 0;
  learned_.clear();
  learned_.shrink_to_fit();
}

// When memory runs out this clears built_ too, so a caller must test the index's state after the
// call, not before.
void RecordIndex::Settle() {
  if (learned_.empty()) return;
  try {
    first_.reserve(first_.size() + learned_.size());
    for (const Learned& l : learned_) Add(l.tag, l.id, l.categoryId, l.offset);
    learned_.clear();
    learned_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    Clear();
  }
}

void RecordIndex::Add(uint32_t tag, uint32_t id, uint32_t categoryId, uint64_t offset) {
  const uint64_t key = IndexKey(tag, id);
  // emplace leaves an existing entry alone, so with records added in file order the lowest offset
  // stays in first_ and repeats go to later_.
  if (!first_.emplace(key, offset).second) later_.emplace(key, offset);
  if (tag == CARD_TAG) cards_[categoryId].push_back(offset);
  highest_ = std::max(highest_, id);
}

void RecordIndex::Start() {
  if (Current()) return;
  Clear();
  learning_ = true;
  // Taken before the walk reads on, so that Finish notices a write made at any point during it.
  stamp_ = file_.streamWrites();
}

void RecordIndex::AddFrom(const RecordWalk& w) {
  Add(w.tag(), w.id(), w.isCard() ? GetU32(w.bytes() + crd::kCategoryId) : 0, w.offset());
}

void RecordIndex::Reserve(size_t records) {
  if (!learning_) return;
  try {
    learned_.reserve(records);
  } catch (const std::bad_alloc&) {
    // It grows as it goes instead.
  }
}

void RecordIndex::Learn(const RecordWalk& w) {
  if (!learning_) return;
  try {
    learned_.push_back({w.offset(), w.tag(), w.id(), w.isCard() ? GetU32(w.bytes() + crd::kCategoryId) : 0});
  } catch (const std::bad_alloc&) {
    Clear();
  }
}

void RecordIndex::Finish(const RecordWalk& w) {
  if (!learning_) return;
  // An end of Running would pass the test below, so a walk that stopped early has to go to Abandon
  // instead.
  learning_ = false;
  // A walk cut short, or a write meanwhile, leaves nothing to trust.
  if (w.end() != WalkEnd::ReadError && stamp_ == file_.streamWrites()) {
    built_ = true;
    end_ = w.end();
    streamEnd_ = w.position();
  } else {
    Clear();
  }
}

void RecordIndex::Abandon() {
  if (learning_) Clear();
}

bool RecordIndex::WalkOn(uint32_t tag, uint32_t id, bool stop) {
  if (!file_.IsOpen()) return false;
  // Clearing here also ends a learning in progress; its later Learn and Finish calls then do
  // nothing.
  if (!partial_ || stamp_ != file_.streamWrites()) {
    Clear();
    partial_ = true;
    walked_ = kHeaderSize;
    stamp_ = file_.streamWrites();
  }
  try {
    RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
    w.StartAt(walked_);
    while (w.Next()) {
      AddFrom(w);
      if (stop && w.tag() == tag && w.id() == id) {
        // Past the record just added and its data; resuming any earlier would add that record a
        // second time.
        walked_ = w.position();
        return true;
      }
    }
    if (w.end() == WalkEnd::ReadError) {
      Clear();
      return false;
    }
    partial_ = false;
    built_ = true;
    end_ = w.end();
    streamEnd_ = w.position();
  } catch (const std::bad_alloc&) {
    // Records may have been added since walked_ was last set, so walking on from there would
    // repeat them.
    Clear();
  }
  return false;
}

bool RecordIndex::Ensure() {
  // With stop false WalkOn returns false even on success, so the answer comes from Current().
  if (!Current()) WalkOn(0, 0, false);
  return Current();
}

bool RecordIndex::Lookup(uint32_t tag, uint32_t id, uint64_t* offset) {
  Settle();
  const bool current = Current() || (partial_ && stamp_ == file_.streamWrites());
  if (current) {
    const auto it = first_.find(IndexKey(tag, id));
    if (it != first_.end()) {
      *offset = it->second;
      return true;
    }
    // Only a whole index proves the record absent; a partial one has to walk on.
    if (built_) return false;
  }
  if (!WalkOn(tag, id, true)) return false;
  *offset = first_.find(IndexKey(tag, id))->second;
  return true;
}

uint32_t RecordIndex::Highest() {
  Settle();
  return highest_;
}

const std::vector<uint64_t>* RecordIndex::CardsOf(uint32_t categoryId) {
  Settle();
  if (!built_) return nullptr;
  const auto it = cards_.find(categoryId);
  return it == cards_.end() ? nullptr : &it->second;
}

// The write itself moves streamWrites(), so wasCurrent must be sampled before it.
void RecordIndex::Appended(uint32_t tag, uint32_t id, uint32_t categoryId, uint64_t offset, uint64_t size,
                           bool wasCurrent) {
  if (!built_) return;
  if (!wasCurrent) {
    Clear();
    return;
  }
  Settle();
  if (!built_) return;
  try {
    Add(tag, id, categoryId, offset);  // the walk now meets it last
    // With the end at 844, a 252-byte record appended there moves it to 1096.
    if (end_ == WalkEnd::FileEnd && offset == streamEnd_) streamEnd_ = offset + size;
    stamp_ = file_.streamWrites();
  } catch (const std::bad_alloc&) {
    Clear();
  }
}

void RecordIndex::Removed(uint64_t offset, uint64_t size, bool wasCurrent) {
  Removed(std::vector<Range>{{offset, size}}, wasCurrent);
}

void RecordIndex::Removed(const std::vector<Range>& ranges, bool wasCurrent) {
  if (!built_) return;
  if (!wasCurrent) {
    Clear();
    return;
  }
  Settle();
  if (!built_) return;
  try {
    // Bytes cut before each range, so an offset finds where it moved by one
    // binary search.
    std::vector<uint64_t> cutBefore(ranges.size() + 1, 0);
    // Ranges (1000, 300) and (2000, 500) give 0, 300, 800.
    for (size_t i = 0; i < ranges.size(); ++i) cutBefore[i + 1] = cutBefore[i] + ranges[i].second;
    // Counts the ranges starting at or before the offset: for 2600 that is 2, so moved gives 2600
    // - 800 = 1800.
    auto after = [&](uint64_t at) {
      return static_cast<size_t>(
          std::upper_bound(ranges.begin(), ranges.end(), at, [](uint64_t a, const Range& r) { return a < r.first; }) -
          ranges.begin());
    };
    // The end is exclusive: with the range (1000, 300), 1299 is inside and 1300 is not.
    auto inside = [&](uint64_t at) {
      const size_t k = after(at);
      return k > 0 && at - ranges[k - 1].first < ranges[k - 1].second;
    };
    auto moved = [&](uint64_t at) { return at - cutBefore[after(at)]; };

    std::multimap<uint64_t, uint64_t> later;
    for (const auto& e : later_)
      if (!inside(e.second)) later.emplace(e.first, moved(e.second));
    for (auto it = first_.begin(); it != first_.end();) {
      if (inside(it->second)) {
        // The next record of the same key, if any, is now the first.
        const auto next = later.lower_bound(it->first);
        if (next != later.end() && next->first == it->first) {
          auto best = next;
          for (auto k = next; k != later.end() && k->first == it->first; ++k)
            if (k->second < best->second) best = k;
          // Offsets in `later` were already moved above; moving this one again would shift it
          // twice.
          it->second = best->second;
          later.erase(best);
          ++it;
        } else {
          it = first_.erase(it);
        }
        continue;
      }
      it->second = moved(it->second);
      ++it;
    }
    later_.swap(later);
    // Last range first, because the ranges hold offsets from before the cut. An end of 2100 loses
    // 100 to (2000, 500), then 300 to (1000, 300), giving 1700; front to back it would drop to
    // 1800 first and miss the second range.
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
      if (streamEnd_ > r->first) streamEnd_ -= std::min(streamEnd_ - r->first, r->second);
    }
    // Each category's list stays in file order: the cut keeps the order of
    // what is left, and offsets only move down.
    for (auto it = cards_.begin(); it != cards_.end();) {
      std::vector<uint64_t>& list = it->second;
      // Must precede the move: `inside` understands only offsets from before the cut.
      list.erase(std::remove_if(list.begin(), list.end(), inside), list.end());
      for (uint64_t& at : list) at = moved(at);
      it = list.empty() ? cards_.erase(it) : std::next(it);
    }
    stamp_ = file_.streamWrites();
  } catch (const std::bad_alloc&) {
    Clear();
  }
}

}  // namespace sb
