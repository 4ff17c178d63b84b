#include "store/card_search.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "store/bytes.h"
#include "store/upper_case.h"

namespace sb {
namespace {

#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define SB_SEARCH_SSE2 1
// Thirty-two positions at a time where the processor has AVX2, chosen when
// the program runs. Not on Windows: there the compiler cannot align the stack
// for 32-byte values it might spill.
#if !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define SB_SEARCH_AVX2 1
#endif
#endif

// Units before the first zero unit of a fixed text of `max` units.
size_t NameLength(const char16_t* name, size_t max) {
  size_t n = 0;
#if defined(SB_SEARCH_SSE2)
  const __m128i zero = _mm_setzero_si128();
  for (; n + 8 <= max; n += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name + n));
    const unsigned z = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)));
    if (z != 0) return n + static_cast<size_t>(__builtin_ctz(z)) / 2;
  }
#endif
  while (n < max && name[n] != 0) ++n;
  return n;
}

// The upper-cased key and what finds it fast. The key holds no zero unit and
// no unit other than 0 has 0 as its upper case, so an occurrence can never
// span two zero-ended texts: looking for the key anywhere in the data's units
// gives the same answer as looking in each text.
//
// The fast path looks at sixteen (with AVX2 thirty-two) positions at a time
// and keeps those whose unit may have the key's first unit as upper case and
// whose unit at the key's last place may have its last unit; only those are
// compared in full. "May have": every unit u with upper case K satisfies
// (u | spread) == (base | spread), where base is one such unit and spread the
// bits in which any of them differ from it (0x20 for a and A). A few other
// units pass too; the full comparison drops them.
class KeyMatcher {
 public:
  explicit KeyMatcher(const std::u16string& key) : key_(key), up_(UpperTable()) {
#if defined(SB_SEARCH_SSE2)
    if (!key_.empty()) {
      pad_.resize(2 * (key_.size() + 15));
      Filter(key_[0], &base_[0], &spread_[0]);
      Filter(key_.back(), &base_[1], &spread_[1]);
    }
#endif
  }

  // The first `n` of the `max` units of `name` (n: NameLength).
  bool InName(const char16_t* name, size_t n, size_t max) const {
    if (key_.empty()) return true;
#if defined(SB_SEARCH_SSE2)
    return In(reinterpret_cast<const uint8_t*>(name), n, max);
#else
    (void)max;
    return Scan(n, [name](size_t i) { return name[i]; }, 0);
#endif
  }

  // `bytes` holds `size` bytes of little-endian 16-bit units (an odd last
  // byte is no unit).
  bool InData(const uint8_t* bytes, size_t size) const {
    if (key_.empty()) return true;
#if defined(SB_SEARCH_SSE2)
    return In(bytes, size / 2, size / 2);
#else
    return Scan(size / 2, [bytes](size_t i) { return static_cast<char16_t>(GetU16(bytes + 2 * i)); }, 0);
#endif
  }

 private:
#if defined(SB_SEARCH_SSE2)
  // The key in the first `n` of `readable` little-endian units at `bytes`
  // (units past `n` may be read, never matched).
  bool In(const uint8_t* bytes, size_t n, size_t readable) const {
    const size_t m = key_.size();
    if (n < m) return false;
    // No occurrence starts past n - m: the blocks need go no further.
    if (readable > n + 15) readable = n + 15;
    if (readable < m + 15) {
      // Too short for one block of sixteen positions: a zero-padded copy.
      std::memcpy(pad_.data(), bytes, 2 * n);
      std::memset(pad_.data() + 2 * n, 0, pad_.size() - 2 * n);
      bytes = pad_.data();
      readable = m + 15;
    }
#if defined(SB_SEARCH_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && readable >= m + 31) {
      return m == 1 ? Blocks32<false>(bytes, n, readable) : Blocks32<true>(bytes, n, readable);
    }
#endif
    return m == 1 ? Blocks<false>(bytes, n, readable) : Blocks<true>(bytes, n, readable);
  }

#if defined(SB_SEARCH_AVX2)
  // As Blocks, thirty-two positions at a time over at least the key's length
  // + 31 units.
  template <bool kLast>
  __attribute__((target("avx2"))) bool Blocks32(const uint8_t* bytes, size_t n, size_t readable) const {
    const size_t last = key_.size() - 1;
    const __m256i s0 = _mm256_set1_epi16(static_cast<short>(spread_[0]));
    const __m256i k0 = _mm256_set1_epi16(static_cast<short>(base_[0] | spread_[0]));
    const __m256i s1 = _mm256_set1_epi16(static_cast<short>(spread_[1]));
    const __m256i k1 = _mm256_set1_epi16(static_cast<short>(base_[1] | spread_[1]));
    const size_t end = readable - last - 32;  // the last block's first position
    auto block = [&](size_t i) __attribute__((target("avx2"))) {
      const __m256i* p = reinterpret_cast<const __m256i*>(bytes + 2 * i);
      __m256i e0 = _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_loadu_si256(p), s0), k0);
      __m256i e1 = _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_loadu_si256(p + 1), s0), k0);
      if (kLast) {
        const __m256i* q = reinterpret_cast<const __m256i*>(bytes + 2 * (i + last));
        e0 = _mm256_and_si256(e0, _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_loadu_si256(q), s1), k1));
        e1 = _mm256_and_si256(e1, _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_loadu_si256(q + 1), s1), k1));
      }
      // One bit per position: the pack works within 128-bit halves, the
      // permutation puts the quarters back in order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(e0, e1), 0xD8);
      return static_cast<uint32_t>(_mm256_movemask_epi8(packed));
    };
    for (size_t i = 0; i < end; i += 32) {
      for (uint32_t mask = block(i); mask != 0; mask &= mask - 1) {
        if (RestAt(bytes, n, i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
      }
    }
    for (uint32_t mask = block(end); mask != 0; mask &= mask - 1) {
      if (RestAt(bytes, n, end + static_cast<size_t>(__builtin_ctz(mask)))) return true;
    }
    return false;
  }
#endif

  bool RestAt(const uint8_t* bytes, size_t n, size_t i) const {
    return Rest(n, [bytes](size_t j) { return static_cast<char16_t>(GetU16(bytes + 2 * j)); }, i);
  }

  // base and spread of the units whose upper case is `k` (there is one at
  // least: `k` is the upper case of a unit of the text).
  void Filter(char16_t k, uint16_t* base, uint16_t* spread) const {
    const __m128i want = _mm_set1_epi16(static_cast<short>(k));
    bool first = true;
    *base = k;
    *spread = 0;
    for (uint32_t c = 0; c < 0x10000; c += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up_ + c));
      // One bit per lane (the low byte's).
      unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, want))) & 0x5555u;
      for (; hit != 0; hit &= hit - 1) {
        const uint16_t u = static_cast<uint16_t>(c + static_cast<unsigned>(__builtin_ctz(hit)) / 2);
        if (first) *base = u;
        first = false;
        *spread = static_cast<uint16_t>(*spread | (u ^ *base));
      }
    }
  }

  // Sixteen positions at a time over `readable` units (at least the key's
  // length + 15); the last block overlaps the one before it.
  template <bool kLast>
  bool Blocks(const uint8_t* bytes, size_t n, size_t readable) const {
    const size_t last = key_.size() - 1;
    const __m128i s0 = _mm_set1_epi16(static_cast<short>(spread_[0]));
    const __m128i k0 = _mm_set1_epi16(static_cast<short>(base_[0] | spread_[0]));
    const __m128i s1 = _mm_set1_epi16(static_cast<short>(spread_[1]));
    const __m128i k1 = _mm_set1_epi16(static_cast<short>(base_[1] | spread_[1]));
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto at = [bytes](size_t j) { return static_cast<char16_t>(GetU16(bytes + 2 * j)); };
    const size_t end = readable - last - 16;  // the last block's first position
    for (size_t i = 0;; i += 16) {
      if (i > end) i = end;
      const uint8_t* p = bytes + 2 * i;
      __m128i e0 = _mm_cmpeq_epi16(_mm_or_si128(load(p), s0), k0);
      __m128i e1 = _mm_cmpeq_epi16(_mm_or_si128(load(p + 16), s0), k0);
      if (kLast) {
        const uint8_t* q = p + 2 * last;
        e0 = _mm_and_si128(e0, _mm_cmpeq_epi16(_mm_or_si128(load(q), s1), k1));
        e1 = _mm_and_si128(e1, _mm_cmpeq_epi16(_mm_or_si128(load(q + 16), s1), k1));
      }
      // One bit per position.
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(e0, e1)));
      for (; mask != 0; mask &= mask - 1) {
        if (Rest(n, at, i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
      }
      if (i == end) return false;
    }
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
    if (i > n || n - i < m) return false;
    for (size_t j = 0; j < m; ++j) {
      if (up_[at(i + j)] != key_[j]) return false;
    }
    return true;
  }

  std::u16string key_;
  const char16_t* up_;
#if defined(SB_SEARCH_SSE2)
  uint16_t base_[2] = {0, 0};  // for the key's first and last unit
  uint16_t spread_[2] = {0, 0};
  mutable std::vector<uint8_t> pad_;  // a text too short for one block, padded
#endif
};

// A card's result, its name `nameLength` units long (cut to 63).
void FillResult(const CardRecord& card, size_t nameLength, SearchResult* r) {
  r->cardId = card.id;
  r->categoryId = card.categoryId;
  r->cardTypeKey = card.cardTypeKey;
  r->icon = card.icon;
  const size_t n = nameLength < kSearchNameChars - 1 ? nameLength : kSearchNameChars - 1;
  std::memcpy(r->name, card.name, n * sizeof(char16_t));
}

// Each category's place in the stream (the first record of an id counts), by
// id: an open-addressed table, looked up once per match.
class CategoryPlaces {
 public:
  explicit CategoryPlaces(const std::vector<uint32_t>& ids) {
    size_t size = 16;
    while (size < 2 * ids.size()) size *= 2;
    ids_.assign(size, 0);
    places_.assign(size, 0);
    for (size_t k = 0; k < ids.size(); ++k) {
      size_t at = Slot(ids[k]);
      while (places_[at] != 0 && ids_[at] != ids[k]) at = (at + 1) & (size - 1);
      if (places_[at] == 0) {
        ids_[at] = ids[k];
        places_[at] = static_cast<uint32_t>(++count_);
      }
    }
  }
  size_t count() const { return count_; }
  // The place, or count() when the id is not a category.
  size_t Of(uint32_t id) const {
    for (size_t at = Slot(id);; at = (at + 1) & (ids_.size() - 1)) {
      if (places_[at] == 0) return count_;
      if (ids_[at] == id) return places_[at] - 1;
    }
  }

 private:
  size_t Slot(uint32_t id) const { return (id * 2654435761u) & (ids_.size() - 1); }
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> places_;  // place + 1; 0 for an empty slot
  size_t count_ = 0;
};

}  // namespace

std::u16string SearchKey(const std::u16string& text) {
  // The text ends at its first zero unit, as the edit box's text does.
  std::u16string key = text.substr(0, text.find(u'\0'));
  if (!key.empty() && key.back() == u' ') key.pop_back();
  for (char16_t& c : key) c = UpperUnit(c);
  return key;
}

SearchResult* CardSearch::Add() {
  if (chunks_.empty() || chunks_.back().size() == kChunk) {
    chunks_.emplace_back();
    chunks_.back().reserve(kChunk);
  }
  chunks_.back().emplace_back();
  return &chunks_.back().back();
}

uint32_t CardSearch::SearchCards(const std::u16string& text, WalletDocument& doc) {
  ClearResults();
  bool failed = false;
  try {
    wallet_ = doc.GetPath();
    const KeyMatcher key(SearchKey(text));
    const bool locked = doc.IsLocked();
    std::vector<uint32_t> categories;  // ids in stream order
    doc.ForEachCardBytes(
        [&](const CardRecord& card, const uint8_t* data, size_t size) {
          const bool readable = data != nullptr && !(locked && card.dataEncrypted == 1);
          const size_t nameLength = NameLength(card.name, kCardNameChars);
          try {
            if (key.InName(card.name, nameLength, kCardNameChars) || (readable && key.InData(data, size))) {
              FillResult(card, nameLength, Add());
            }
          } catch (const std::bad_alloc&) {
            failed = true;
          }
          return !failed;
        },
        [&](const CategoryRecord& category) {
          try {
            categories.push_back(category.id);
          } catch (const std::bad_alloc&) {
            failed = true;
          }
          return !failed;
        });
    if (!failed) {
      // Category order first, the store's order of the cards within each: a
      // counting sort of the matches by their category's place (cards of a
      // missing category are dropped).
      const CategoryPlaces places(categories);
      const size_t none = places.count();
      std::vector<uint32_t> place;
      place.reserve(chunks_.size() * kChunk);
      std::vector<size_t> start(none + 1, 0);
      for (const auto& chunk : chunks_) {
        for (const SearchResult& r : chunk) {
          place.push_back(static_cast<uint32_t>(places.Of(r.categoryId)));
          if (place.back() != none) ++start[place.back() + 1];
        }
      }
      for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
      order_.resize(start.back());
      for (size_t m = 0; m < place.size(); ++m) {
        if (place[m] != none) order_[start[place[m]]++] = static_cast<uint32_t>(m);
      }
    }
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) ClearResults();
  else text_ = text;
  position_ = 0;
  return ResultCount();
}

void CardSearch::ClearResults() {
  std::vector<std::vector<SearchResult>>().swap(chunks_);
  std::vector<uint32_t>().swap(order_);
  position_ = 0;
  wallet_.clear();
  text_.clear();
}

const SearchResult* CardSearch::ResultAt(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(order_.size())) return nullptr;
  const uint32_t m = order_[static_cast<size_t>(index)];
  return &chunks_[m / kChunk][m % kChunk];
}

const SearchResult* CardSearch::FindNext() {
  if (order_.empty()) return nullptr;
  if (position_ < 0) position_ = 0;
  ++position_;
  if (position_ >= static_cast<int64_t>(order_.size())) position_ = 0;
  return ResultAt(position_);
}

void CardSearch::SetPosition(int64_t index) {
  if (index >= 0 && index < static_cast<int64_t>(order_.size())) position_ = index;
}

}  // namespace sb
