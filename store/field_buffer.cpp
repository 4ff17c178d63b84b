/*
 * Builds, searches and rewrites a card's list of keyed values. Appends end in one routine that
 * checks the room left and then advances length_, while lookups and SplitItems both step with
 * NextItem and so agree on where a list ends. A buffer has to be attached or allocated before it
 * can take items, and doing either releases what it held before. For edits, SplitItems copies the
 * values out, SetItemText changes them, and JoinItems measures the result, sizes the output to
 * match and appends through a borrowing FieldBuffer.
 */
#include "store/field_buffer.h"

#include <cstring>
#include <new>

#include "store/bytes.h"
#include "store/card_types.h"

namespace sb {

void FieldBuffer::Clear() {
  Release();
}

void FieldBuffer::Release() {
  if (!borrowed_) {
    // Swapping with an empty temporary gives up the allocation itself, which clearing a vector
    // would keep. While borrowing, owned_ is already empty because attaching releases first.
    SecureBytes().swap(owned_);  // frees (and so wipes) the storage
  }
  data_ = nullptr;
  readData_ = nullptr;
  length_ = 0;
  borrowed_ = false;
  capacity_ = 0;
}

// Leaves data_ null, which is how AppendRaw recognises a read-only list. The bytes must outlive
// their use here and must not be this buffer's own storage, since Release frees that first.
void FieldBuffer::AttachForReading(const uint8_t* data, uint32_t length) {
  Release();
  readData_ = data;
  length_ = data ? length : 0;
  borrowed_ = true;
}

void FieldBuffer::AttachForWriting(uint8_t* data, uint32_t capacity) {
  Release();
  data_ = data;
  readData_ = data;
  capacity_ = data ? capacity : 0;
  borrowed_ = true;
}

bool FieldBuffer::Allocate(uint32_t capacity) {
  Release();
  try {
    // The members are set only after this succeeds, so a failed allocation leaves the buffer empty
    // and appends refused.
    owned_.assign(capacity, 0);
  } catch (...) {
    return false;
  }
  data_ = owned_.data();
  readData_ = data_;
  capacity_ = capacity;
  borrowed_ = false;
  return true;
}

bool FieldBuffer::AppendRaw(uint32_t key, const uint8_t* value, uint32_t size, bool textUnits) {
  if (size == 0) return true;
  if (data_ == nullptr) return false;
  const uint64_t padding = (4 - size % 4) % 4;
  // The sum is 64-bit so that a size near 4 GiB cannot wrap and pass the capacity test. Example:
  // "ab" with its terminator is 6 bytes, padding is 2, the stored length becomes 8 and the item
  // takes 16.
  const uint64_t need = 8 + static_cast<uint64_t>(size) + padding;
  if (need > static_cast<uint64_t>(capacity_ - length_)) return false;
  uint8_t* p = data_ + length_;
  PutU32(p, key);
  PutU32(p + 4, static_cast<uint32_t>(size + padding));
  if (textUnits) {
    // `value` holds char16_t units; store them little-endian.
    const char16_t* t = reinterpret_cast<const char16_t*>(value);
    PutText(p + 8, t, size / 2);
  } else {
    std::memcpy(p + 8, value, size);
  }
  // A borrowed area may hold old bytes, which would otherwise become part of the list.
  std::memset(p + 8 + size, 0, static_cast<size_t>(padding));
  length_ += static_cast<uint32_t>(need);
  return true;
}

bool FieldBuffer::AppendText(uint32_t key, const std::u16string& text) {
  if (text.empty()) return true;
  // The text with its terminator; c_str() supplies the 0.
  const uint64_t size = 2 * (static_cast<uint64_t>(text.size()) + 1);
  // Keeps the narrowing to 32 bits lossless, with room left for the header and padding.
  if (size > 0xFFFFFFF0u) return false;
  return AppendRaw(key, reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(size),
                   true);
}

bool FieldBuffer::AppendText(uint32_t key, const char16_t* text) {
  if (text == nullptr) return true;
  return AppendText(key, std::u16string(text));
}

bool FieldBuffer::AppendInteger(uint32_t key, uint32_t value) {
  uint8_t v[4];
  PutU32(v, value);
  return AppendRaw(key, v, 4, false);
}

bool FieldBuffer::AppendBytes(uint32_t key, const void* data, uint32_t size) {
  if (size == 0) return true;
  if (data == nullptr) return false;
  return AppendRaw(key, static_cast<const uint8_t*>(data), size, false);
}

bool NextItem(const uint8_t* data, size_t size, size_t* offset, uint32_t* key, const uint8_t** value,
              uint32_t* length) {
  const size_t off = *offset;
  // The order of the tests matters: off <= size must hold before size - off is taken, or the
  // unsigned difference would wrap. On false the outputs and the offset stay as they were.
  if (data == nullptr || off > size || size - off < 8) return false;
  const uint32_t len = GetU32(data + off + 4);
  // Compares with the bytes left instead of adding to off, so a huge stored length cannot
  // overflow. With size 20 and off 0, a length of 12 is accepted and moves the offset to 20; 13 is
  // refused.
  if (len > size - off - 8) return false;  // runs past the end: the walk stops
  *key = GetU32(data + off);
  *value = data + off + 8;
  *length = len;
  *offset = off + 8 + static_cast<size_t>(len);
  return true;
}

bool FieldBuffer::Find(uint32_t key, const uint8_t** value, uint32_t* length) const {
  size_t off = 0;
  uint32_t k = 0, len = 0;
  const uint8_t* v = nullptr;
  while (NextItem(readData_, length_, &off, &k, &v, &len)) {
    // An item of length 0 does not count as found, so a later item with the same key can still
    // match.
    if (k == key && len != 0) {
      if (value) *value = v;
      if (length) *length = len;
      return true;
    }
  }
  return false;
}

std::u16string FieldBuffer::TextOf(uint32_t key) const {
  const uint8_t* v = nullptr;
  uint32_t len = 0;
  if (!Find(key, &v, &len)) return std::u16string();
  std::u16string out;
  // Steps over whole 16-bit units; an odd last byte is ignored.
  for (uint32_t i = 0; i + 1 < len; i += 2) {
    const char16_t c = static_cast<char16_t>(GetU16(v + i));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

uint32_t FieldBuffer::IntegerOf(uint32_t key) const {
  const uint8_t* v = nullptr;
  uint32_t len = 0;
  // A result of 0 can mean absent, too short or a stored 0; callers that must tell these apart
  // need Find.
  if (!Find(key, &v, &len) || len < 4) return 0;
  return GetU32(v);
}

// ---- The list as items -------------------------------------------------------

std::vector<CardItem> SplitItems(const uint8_t* data, size_t size, bool* complete) {
  std::vector<CardItem> items;
  size_t off = 0;
  uint32_t key = 0, length = 0;
  const uint8_t* value = nullptr;
  while (NextItem(data, size, &off, &key, &value, &length)) {
    CardItem item;
    item.key = key;
    // The value is copied, so the items stay valid after the source bytes are gone.
    item.value.assign(value, value + length);
    items.push_back(std::move(item));
  }
  // The offset reaches size only if the last item ended exactly there; leftover bytes or an
  // overlong item make this false.
  if (complete != nullptr) *complete = (off == size);
  return items;
}

std::u16string ItemText(const CardItem& item) {
  std::u16string text;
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
    // Pads the value itself, since items from SplitItems carry their padding too. The zero fill
    // also supplies the terminator.
    value.assign(size + (4 - size % 4) % 4, 0);
    for (size_t i = 0; i < text.size(); ++i) PutU16(value.data() + 2 * i, static_cast<uint16_t>(text[i]));
  }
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
      // Reached only for an empty text, so the loop goes on and removes every item of the key.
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
  // Takes all items of the key in their old order. The used marks stop an item from being written
  // twice when a key is asked for again.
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
    // Picks up keys the type does not list, so they survive the edit; picture and sound keys wait
    // for the last step.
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
  for (const CardItem* p : order) total += p->value.empty() ? 0 : ItemSize(p->value.size());
  // FieldBuffer counts in 32 bits, so this test also makes the casts below lossless.
  if (total > 0xFFFFFFFFull) return false;
  try {
    out->assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  FieldBuffer list;
  list.AttachForWriting(out->data(), static_cast<uint32_t>(total));
  for (const CardItem* p : order) {
    if (!list.AppendBytes(p->key, p->value.data(), static_cast<uint32_t>(p->value.size()))) return false;
  }
  return true;
}

}  // namespace sb
