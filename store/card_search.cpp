#include "store/card_search.h"

#include <new>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/bytes.h"
#include "store/upper_case.h"

namespace sb {
namespace {

// The upper-cased key and what finds it fast: the units whose upper case is
// the key's first unit. The key holds no zero unit and no unit other than 0
// has 0 as its upper case, so an occurrence can never span two zero-ended
// texts: looking for the key anywhere in the data's units gives the same
// answer as looking in each text.
class KeyMatcher {
 public:
  explicit KeyMatcher(const std::u16string& key) : key_(key), up_(UpperTable()) {
    for (size_t k = 0; k < 2 && k < key_.size(); ++k) {
      for (uint32_t c = 1; c < 0x10000; ++c) {
        if (up_[c] != key_[k]) continue;
        if (count_[k] < kMaxVariants) variants_[k][count_[k]] = static_cast<char16_t>(c);
        ++count_[k];
      }
    }
  }

  bool InName(const char16_t* name, size_t max) const {
    size_t n = 0;
    while (n < max && name[n] != 0) ++n;
    return key_.empty() || Scan(n, [name](size_t i) { return name[i]; }, 0);
  }

  // `bytes` holds `size` bytes of little-endian 16-bit units (an odd last
  // byte is no unit).
  bool InData(const uint8_t* bytes, size_t size) const {
    const size_t n = size / 2;
    auto at = [bytes](size_t i) { return static_cast<char16_t>(GetU16(bytes + 2 * i)); };
    if (key_.empty()) return true;
    size_t i = 0;
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight positions at a time: those whose unit can begin the key and whose
    // next unit can follow it (a key of one unit: any next unit).
    const size_t m = key_.size();
    if (count_[0] <= kMaxVariants && count_[1] <= kMaxVariants) {
      const __m128i ones = _mm_set1_epi16(-1);
      for (; i + 9 <= n; i += 8) {
        const __m128i* p = reinterpret_cast<const __m128i*>(bytes + 2 * i);
        __m128i eq = Variants(_mm_loadu_si128(p), 0);
        eq = _mm_and_si128(eq, m > 1 ? Variants(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i + 2)), 1)
                                     : ones);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
        while (mask != 0) {
          const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
          if (Rest(n, at, i + bit / 2)) return true;
          mask &= ~(3u << bit);
        }
      }
    }
#endif
    return Scan(n, at, i);
  }

 private:
  static constexpr size_t kMaxVariants = 4;

#if defined(__SSE2__)
  // Lanes equal to one of the units whose upper case is key unit k.
  __m128i Variants(__m128i v, size_t k) const {
    __m128i eq = _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(variants_[k][0])));
    for (size_t x = 1; x < count_[k]; ++x) {
      eq = _mm_or_si128(eq, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(variants_[k][x]))));
    }
    return eq;
  }
#endif

  // Whether the key occurs at some position from `from` on.
  template <class At>
  bool Scan(size_t n, At at, size_t from) const {
    for (size_t i = from; i < n; ++i) {
      if (up_[at(i)] == key_[0] && Rest(n, at, i)) return true;
    }
    return false;
  }

  // Whether the key occurs at `i`.
  template <class At>
  bool Rest(size_t n, At at, size_t i) const {
    const size_t m = key_.size();
    if (n - i < m) return false;
    for (size_t j = 0; j < m; ++j) {
      if (up_[at(i + j)] != key_[j]) return false;
    }
    return true;
  }

  std::u16string key_;
  const char16_t* up_;
  char16_t variants_[2][kMaxVariants] = {};
  size_t count_[2] = {0, 0};
};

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
  // The text ends at its first zero unit, as the edit box's text does.
  std::u16string key = text.substr(0, text.find(u'\0'));
  if (!key.empty() && key.back() == u' ') key.pop_back();
  for (char16_t& c : key) c = UpperUnit(c);
  return key;
}

uint32_t CardSearch::SearchCards(const std::u16string& text, WalletDocument& doc) {
  ClearResults();
  bool failed = false;
  try {
    wallet_ = doc.GetPath();
    const KeyMatcher key(SearchKey(text));
    const bool locked = doc.IsLocked();
    std::unordered_map<uint32_t, uint32_t> rank;  // category id -> place in the stream
    std::vector<SearchResult> found;
    doc.ForEachCard(
        [&](const CardRecord& card, const SecureBytes* data) {
          const SecureBytes* readable = locked && card.dataEncrypted == 1 ? nullptr : data;
          try {
            if (key.InName(card.name, kCardNameChars) ||
                (readable != nullptr && key.InData(readable->data(), readable->size()))) {
              found.push_back(ResultOf(card));
            }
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
      // Category order first, the store's order of the cards within each: a
      // counting sort by the category's place (cards of a missing category
      // are dropped).
      const uint32_t none = static_cast<uint32_t>(rank.size());
      std::vector<uint32_t> place(found.size());
      std::vector<size_t> start(rank.size() + 1, 0);
      for (size_t i = 0; i < found.size(); ++i) {
        auto it = rank.find(found[i].categoryId);
        place[i] = it == rank.end() ? none : it->second;
        if (place[i] != none) ++start[place[i] + 1];
      }
      for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
      results_.resize(start.back());
      for (size_t i = 0; i < found.size(); ++i) {
        if (place[i] != none) results_[start[place[i]]++] = found[i];
      }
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
