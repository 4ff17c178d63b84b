#include "store/card_search.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "store/bytes.h"
#include "store/upper_case.h"

namespace sb {
namespace {

using SecureUnits = std::vector<char16_t, WipingAllocator<char16_t>>;

// Whether the upper-cased `key` occurs in the card's name or in one run of
// non-zero units of its data. `scratch` holds the upper-cased data (wiped
// when it is freed: it may hold decrypted text).
bool CardMatches(const std::u16string& key, const CardRecord& card, const SecureBytes* data,
                 SecureUnits* scratch) {
  char16_t name[kCardNameChars];
  size_t nameLen = 0;
  while (nameLen < kCardNameChars && card.name[nameLen] != 0) {
    name[nameLen] = UpperUnit(card.name[nameLen]);
    ++nameLen;
  }
  if (std::u16string_view(name, nameLen).find(key) != std::u16string_view::npos) return true;
  if (data == nullptr || data->size() < 2) return false;

  const size_t units = data->size() / 2;  // an odd last byte is no unit
  scratch->resize(units);
  const uint8_t* p = data->data();
  for (size_t i = 0; i < units; ++i) (*scratch)[i] = UpperUnit(static_cast<char16_t>(GetU16(p + 2 * i)));
  const char16_t* u = scratch->data();
  size_t i = 0;
  while (i < units) {
    if (u[i] == 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < units && u[end] != 0) ++end;
    if (std::u16string_view(u + i, end - i).find(key) != std::u16string_view::npos) return true;
    i = end;
  }
  return false;
}

SearchResult ResultOf(const CardRecord& card) {
  SearchResult r;
  r.cardId = card.id;
  r.categoryId = card.categoryId;
  r.cardTypeKey = card.cardTypeKey;
  r.icon = card.icon;
  for (size_t i = 0; i + 1 < kSearchNameChars && i < kCardNameChars && card.name[i] != 0; ++i) {
    r.name[i] = card.name[i];
  }
  return r;
}

}  // namespace

std::u16string SearchKey(const std::u16string& text) {
  std::u16string key = text;
  if (!key.empty() && key.back() == u' ') key.pop_back();
  for (char16_t& c : key) c = UpperUnit(c);
  return key;
}

uint32_t CardSearch::SearchCards(const std::u16string& text, WalletDocument& doc) {
  ClearResults();
  bool failed = false;
  try {
    wallet_ = doc.GetPath();
    const std::u16string key = SearchKey(text);
    const bool locked = doc.IsLocked();
    std::unordered_map<uint32_t, uint32_t> rank;  // category id -> place in the stream
    std::vector<SearchResult> found;
    SecureUnits scratch;
    doc.ForEachCard(
        [&](const CardRecord& card, const SecureBytes* data) {
          const SecureBytes* readable = locked && card.dataEncrypted == 1 ? nullptr : data;
          try {
            if (CardMatches(key, card, readable, &scratch)) found.push_back(ResultOf(card));
          } catch (const std::bad_alloc&) {
            failed = true;
          }
          return !failed;
        },
        [&](const CategoryRecord& category) {
          try {
            rank.emplace(category.id, static_cast<uint32_t>(rank.size()));
          } catch (const std::bad_alloc&) {
            failed = true;
          }
          return !failed;
        });
    if (!failed) {
      // Category order first, the store's order of the cards within each.
      std::vector<std::pair<uint32_t, size_t>> order;
      order.reserve(found.size());
      for (size_t i = 0; i < found.size(); ++i) {
        auto it = rank.find(found[i].categoryId);
        if (it != rank.end()) order.emplace_back(it->second, i);
      }
      std::stable_sort(order.begin(), order.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      results_.reserve(order.size());
      for (const auto& o : order) results_.push_back(found[o.second]);
    }
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) results_.clear();
  position_ = 0;
  return ResultCount();
}

void CardSearch::ClearResults() {
  std::vector<SearchResult>().swap(results_);
  position_ = 0;
  wallet_.clear();
}

const SearchResult* CardSearch::ResultAt(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(results_.size())) return nullptr;
  return &results_[static_cast<size_t>(index)];
}

const SearchResult* CardSearch::FindNext() {
  if (results_.empty()) return nullptr;
  if (position_ < 0) position_ = 0;
  ++position_;
  if (position_ >= static_cast<int64_t>(results_.size())) position_ = 0;
  return &results_[static_cast<size_t>(position_)];
}

CardSearch& TheCardSearch() {
  static CardSearch search;
  return search;
}

uint32_t SearchCards(const std::u16string& text, WalletDocument& doc) {
  return TheCardSearch().SearchCards(text, doc);
}
void ClearResults() { TheCardSearch().ClearResults(); }
uint32_t ResultCount() { return TheCardSearch().ResultCount(); }
const SearchResult* ResultAt(int64_t index) { return TheCardSearch().ResultAt(index); }
const SearchResult* FindNext() { return TheCardSearch().FindNext(); }

}  // namespace sb
