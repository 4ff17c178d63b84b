// The record index of the open wallet. See record_index.h for the contract.
#include "store/record_index.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "store/bytes.h"
#include "store/record_walk.h"

namespace sb {
namespace {
uint64_t IndexKey(uint32_t tag, uint32_t id) { return (tag == CARD_TAG ? 1ull << 32 : 0) | id; }
}  // namespace

void RecordIndex::Clear() {
  built_ = false;
  learning_ = false;
  first_.clear();
  later_.clear();
  cards_.clear();
  highest_ = 0;
}

void RecordIndex::Add(uint32_t tag, uint32_t id, uint32_t categoryId, uint64_t offset) {
  const uint64_t key = IndexKey(tag, id);
  if (!first_.emplace(key, offset).second) later_.emplace(key, offset);
  if (tag == CARD_TAG) cards_[categoryId].push_back(offset);
  highest_ = std::max(highest_, id);
}

void RecordIndex::Start() {
  if (Current()) return;
  Clear();
  learning_ = true;
  stamp_ = file_.streamWrites();
}

void RecordIndex::Learn(const RecordWalk& w) {
  if (!learning_) return;
  try {
    Add(w.tag(), w.id(), w.isCard() ? GetU32(w.bytes() + crd::kCategoryId) : 0, w.offset());
  } catch (const std::bad_alloc&) {
    Clear();
  }
}

void RecordIndex::Finish(bool whole) {
  if (!learning_) return;
  learning_ = false;
  // A walk cut short, or a write meanwhile, leaves nothing to trust.
  if (whole && stamp_ == file_.streamWrites()) {
    built_ = true;
  } else {
    Clear();
  }
}

bool RecordIndex::Ensure() {
  if (Current()) return true;
  Clear();
  if (!file_.IsOpen()) return false;
  try {
    RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
    Start();
    while (w.Next()) Learn(w);
    Finish(w.end() != WalkEnd::ReadError);
  } catch (const std::bad_alloc&) {
    Clear();
  }
  return built_;
}

bool RecordIndex::Find(uint32_t tag, uint32_t id, uint64_t* offset) const {
  if (!built_) return false;
  const auto it = first_.find(IndexKey(tag, id));
  if (it == first_.end()) return false;
  *offset = it->second;
  return true;
}

const std::vector<uint64_t>* RecordIndex::CardsOf(uint32_t categoryId) const {
  if (!built_) return nullptr;
  const auto it = cards_.find(categoryId);
  return it == cards_.end() ? nullptr : &it->second;
}

void RecordIndex::Appended(uint32_t tag, uint32_t id, uint32_t categoryId, uint64_t offset, bool wasCurrent) {
  if (!built_) return;
  if (!wasCurrent) {
    Clear();
    return;
  }
  try {
    Add(tag, id, categoryId, offset);  // the walk now meets it last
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
  try {
    // Bytes cut before each range, so an offset finds where it moved by one
    // binary search.
    std::vector<uint64_t> cutBefore(ranges.size() + 1, 0);
    for (size_t i = 0; i < ranges.size(); ++i) cutBefore[i + 1] = cutBefore[i] + ranges[i].second;
    auto after = [&](uint64_t at) {
      return static_cast<size_t>(
          std::upper_bound(ranges.begin(), ranges.end(), at, [](uint64_t a, const Range& r) { return a < r.first; }) -
          ranges.begin());
    };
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
    // Each category's list stays in file order: the cut keeps the order of
    // what is left, and offsets only move down.
    for (auto it = cards_.begin(); it != cards_.end();) {
      std::vector<uint64_t>& list = it->second;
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
