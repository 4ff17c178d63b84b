// Card search: every card of the open wallet whose name or any text stored in
// its data contains a key, compared without regard to case (UpperUnit), and
// the list of matches that Find next steps through.
//
// The key is the search text up to its first zero unit, with one trailing
// space removed, so a single space matches every card. A card matches when the key occurs in its name
// or in one run of non-zero 16-bit units of its data (field values, notes,
// picture and sound names...); a key spanning two runs does not match.
// Results come in the order of the categories in the store, and within a
// category in the store's order of its cards; cards whose category record is
// missing are not listed (no screen can show them).
//
// Protected cards: while the document is locked, a card whose data is stored
// encrypted is matched by its name only, even though the document still holds
// the key; the screens ask for the password before a search, so in the
// program this happens only when no password was given (as in the CLI without
// a key). A card whose data cannot be read is matched by its name only.
//
// The search reads the file once (WalletDocument::ForEachCardBytes). No memory
// for the results: the search finds nothing.
//
// Ownership: CardSearch owns its results, which stay from one search to the
// next (or ClearResults); the program's run keeps one for Find and Find
// next. Pointers from ResultAt/FindNext are valid until the next search or
// clear. Threads: one at a time (the program's: the main window's thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/wallet_document.h"

namespace sb {

constexpr size_t kSearchNameChars = 64;  // 63 characters and the terminator

struct SearchResult {
  uint32_t cardId = 0;
  uint32_t categoryId = 0;
  uint32_t cardTypeKey = 0;
  uint32_t icon = 0;
  char16_t name[kSearchNameChars] = {};
};

class CardSearch {
 public:
  // Clears, then searches `doc` for `text`; the Find next position goes back
  // to 0. Returns the number of results.
  uint32_t SearchCards(const std::u16string& text, WalletDocument& doc);
  void ClearResults();
  uint32_t ResultCount() const { return static_cast<uint32_t>(order_.size()); }
  // Null when `index` is negative or not below the count.
  const SearchResult* ResultAt(int64_t index) const;
  // The result after the current position, wrapping to the first; null when
  // there are no results. After a search the first call gives the second
  // result (the only one when there is one).
  const SearchResult* FindNext();
  // The result the user opened from the list: the next FindNext goes on
  // after it. An index out of range is ignored.
  void SetPosition(int64_t index);
  // The path of the wallet last searched, and the text searched for (both
  // empty after ClearResults).
  const std::u16string& WalletPath() const { return wallet_; }
  const std::u16string& SearchedText() const { return text_; }

 private:
  // Room for one more match at the end of the chunks.
  SearchResult* Add();

  // The matches in the order the walk met them, in chunks that never move
  // (no copying as they grow; small enough to come from memory the heap
  // keeps), and the results as indexes into them.
  static constexpr size_t kChunk = 256;
  std::vector<std::vector<SearchResult>> chunks_;
  std::vector<uint32_t> order_;
  int64_t position_ = 0;
  std::u16string wallet_;
  std::u16string text_;
};

// The search key of a text: cut at its first zero unit, one trailing space
// removed, upper case.
std::u16string SearchKey(const std::u16string& text);

}  // namespace sb
