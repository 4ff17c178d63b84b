// A card's item list (CardData) taken apart and put together again, for the
// commands that change a card: field values are replaced or removed, notes
// set, and every other item (picture, sound, items of fields the card type
// no longer has) is kept, so an edit loses nothing.
//
// Items are written back in the wallet's order: the type's fields in their
// order, the notes, then items of other keys in their old order, then the
// picture (452, 451, 450) and the sound (461, 460).
//
// Values are card data and live in wiping buffers. Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/card_types.h"
#include "store/secure.h"

namespace sb {
namespace cli {

struct CardItem {
  uint32_t key = 0;
  SecureBytes value;  // the stored value, padding included
};

// The items that lie wholly inside `data`; a length that runs past the end
// ends the walk (as the wallet's own readers do). `complete` tells whether
// the items tiled the block exactly.
std::vector<CardItem> SplitItems(const uint8_t* data, size_t size, bool* complete = nullptr);

// The text of a text item: UTF-16LE up to its first 0.
std::u16string ItemText(const CardItem& item);
const CardItem* FindItem(const std::vector<CardItem>& items, uint32_t key);

// Sets a text item (an empty text removes it).
void SetItemText(std::vector<CardItem>* items, uint32_t key, const std::u16string& text);

// The item list in the wallet's order for `type` (null: the old order).
// False when the memory cannot be had or the list would pass 4 GiB.
bool JoinItems(const std::vector<CardItem>& items, const CardTypeView* type, SecureBytes* out);

}  // namespace cli
}  // namespace sb
