/*
 * Converts a card's data block to a list of keyed items and back. SplitItems walks the block,
 * FindItem and SetItemText work on the list, and JoinItems lays the items out again. A stored item
 * is a 4-byte key, a 4-byte length and the value, which SetItemText and JoinItems pad to a
 * multiple of 4.
 */
#include "cli/card_items.h"

#include <new>

#include "store/bytes.h"
#include "store/field_buffer.h"

namespace sb {
namespace cli {

std::vector<CardItem> SplitItems(const uint8_t* data, size_t size, bool* complete) {
  std::vector<CardItem> items;
  size_t off = 0;
  while (data != nullptr && size - off >= 8) {
    uint32_t key = GetU32(data + off);
    uint32_t length = GetU32(data + off + 4);
    // Compared with the bytes left after the 8-byte header, so off never passes size and size -
    // off cannot wrap.
    if (length > size - off - 8) break;
    CardItem item;
    item.key = key;
    item.value.assign(data + off + 8, data + off + 8 + length);
    items.push_back(std::move(item));
    off += 8 + static_cast<size_t>(length);
  }
  if (complete != nullptr) *complete = (off == size);
  return items;
}

std::u16string ItemText(const CardItem& item) {
  std::u16string text;
  // An odd last byte is skipped, and a text without a terminator ends where the value ends.
  for (size_t i = 0; i + 1 < item.value.size(); i += 2) {
    char16_t c = static_cast<char16_t>(GetU16(item.value.data() + i));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

const CardItem* FindItem(const std::vector<CardItem>& items, uint32_t key) {
  for (const CardItem& item : items) {
    if (item.key == key && !item.value.empty()) return &item;
  }
  return nullptr;
}

void SetItemText(std::vector<CardItem>* items, uint32_t key, const std::u16string& text) {
  SecureBytes value;
  if (!text.empty()) {
    size_t size = 2 * (text.size() + 1);
    // Room for the text and its 0, rounded up to a multiple of 4: four characters need 10 bytes
    // and get 12. The zero fill supplies both the terminator and the padding.
    value.assign(size + (4 - size % 4) % 4, 0);
    for (size_t i = 0; i < text.size(); ++i) PutU16(value.data() + 2 * i, static_cast<uint16_t>(text[i]));
  }
  // A new value replaces the first item of the key in place; an empty one erases every item of the
  // key instead.
  for (auto it = items->begin(); it != items->end();) {
    if (it->key == key) {
      if (!value.empty()) {
        it->value = std::move(value);
        value.clear();
        ++it;
        // Later duplicates of the key would shadow nothing; drop them.
        for (auto rest = it; rest != items->end();) {
          if (rest->key == key) rest = items->erase(rest);
          else ++rest;
        }
        return;
      }
      it = items->erase(it);
    } else {
      ++it;
    }
  }
  if (!value.empty()) {
    CardItem item;
    item.key = key;
    item.value = std::move(value);
    items->push_back(std::move(item));
  }
}

bool JoinItems(const std::vector<CardItem>& items, const CardTypeView* type, SecureBytes* out) {
  std::vector<const CardItem*> order;
  std::vector<bool> used(items.size(), false);
  // Takes the unused items of a key in list order. The used marks keep an item from being written
  // twice when two fields of the type share its key.
  auto take = [&](uint32_t key) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!used[i] && items[i].key == key) {
        used[i] = true;
        order.push_back(&items[i]);
      }
    }
  };
  static const uint32_t kTail[] = {ITEM_PICTURE_NAME, ITEM_PICTURE_FORMAT, ITEM_PICTURE,
                                   ITEM_SOUND_NAME, ITEM_SOUND};
  auto isTail = [&](uint32_t key) {
    for (uint32_t k : kTail) {
      if (k == key) return true;
    }
    return false;
  };
  if (type != nullptr) {
    for (const CardTypeFieldView& f : type->fields) take(f.key);
    take(ITEM_NOTES);
    for (size_t i = 0; i < items.size(); ++i) {
      if (!used[i] && !isTail(items[i].key)) {
        used[i] = true;
        order.push_back(&items[i]);
      }
    }
    for (uint32_t k : kTail) take(k);
  } else {
    for (const CardItem& item : items) order.push_back(&item);
  }
  uint64_t total = 0;
  for (const CardItem* p : order) {
    if (p->value.empty()) continue;
    // ItemSize has to agree with the 8 + padded step of the writing loop, which does no bounds
    // check of its own.
    total += ItemSize(p->value.size());
  }
  if (total > 0xFFFFFFFFull) return false;
  try {
    out->assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t off = 0;
  for (const CardItem* p : order) {
    if (p->value.empty()) continue;
    size_t size = p->value.size();
    size_t padded = size + (4 - size % 4) % 4;
    PutU32(out->data() + off, p->key);
    PutU32(out->data() + off + 4, static_cast<uint32_t>(padded));
    for (size_t i = 0; i < size; ++i) out->data()[off + 8 + i] = p->value[i];
    off += 8 + padded;
  }
  return true;
}

}  // namespace cli
}  // namespace sb
