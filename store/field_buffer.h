// FieldBuffer: the in-memory view of a card's item list (CardData), the data
// block that follows a card record. Each item is key (u32), stored length
// (u32, the value's size rounded up to a multiple of 4), the value and 0..3
// zero bytes of padding. Every field value is UTF-16LE text with its
// terminating 0; the notes, picture and sound use the keys below.
//
// A buffer either borrows the caller's bytes (AttachForReading,
// AttachForWriting) or owns storage it allocated (Allocate), which is wiped
// when released. Appends never write past the capacity: an item that does not
// fit fails and leaves the buffer unchanged. Lookups never read outside the
// used length: an item that runs past the end ends the walk.
//
// The same list also comes apart into CardItems and goes together again
// (SplitItems, JoinItems) for edits that must keep every item: field values
// replaced or removed, notes set, and every other item (picture, sound, items
// of fields the card type no longer has) kept.
//
// Threads: one buffer per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/secure.h"

namespace sb {

constexpr uint32_t ITEM_NOTES = 400;
constexpr uint32_t ITEM_PICTURE = 450;
constexpr uint32_t ITEM_PICTURE_FORMAT = 451;
constexpr uint32_t ITEM_PICTURE_NAME = 452;
constexpr uint32_t ITEM_SOUND = 460;
constexpr uint32_t ITEM_SOUND_NAME = 461;

// Picture formats (item 451).
constexpr uint32_t PICTURE_OTHER = 0;
constexpr uint32_t PICTURE_BMP = 1;
constexpr uint32_t PICTURE_GIF = 2;
constexpr uint32_t PICTURE_JPEG = 3;
constexpr uint32_t PICTURE_PNG = 4;

// Bytes an item of `valueSize` bytes takes in a list: header, value, padding.
constexpr uint64_t ItemSize(uint64_t valueSize) { return 8 + valueSize + ((4 - valueSize % 4) % 4); }
// Bytes the text item of `chars` characters takes (0 for an empty text).
constexpr uint64_t TextItemSize(uint64_t chars) { return chars == 0 ? 0 : ItemSize(2 * (chars + 1)); }

// The one stepping rule of an item list: the item at *offset of the
// `size` bytes, when it lies wholly inside them; *offset moves past it.
// False at the end or at an item that runs past the end.
bool NextItem(const uint8_t* data, size_t size, size_t* offset, uint32_t* key, const uint8_t** value,
              uint32_t* length);

class FieldBuffer {
 public:
  FieldBuffer() = default;
  ~FieldBuffer() { Release(); }
  FieldBuffer(const FieldBuffer&) = delete;
  FieldBuffer& operator=(const FieldBuffer&) = delete;

  // All four fields zero (owned storage is released first).
  void Clear();
  // Reads an existing item list; the bytes stay the caller's.
  void AttachForReading(const uint8_t* data, uint32_t length);
  // Writes into a caller-owned area of `capacity` bytes; used length 0.
  void AttachForWriting(uint8_t* data, uint32_t capacity);
  // Writes into zeroed storage of `capacity` bytes owned (and wiped) here.
  // False when the memory cannot be had.
  bool Allocate(uint32_t capacity);

  // Appends; false when the item does not fit (the buffer is unchanged) or
  // the buffer is read-only. An empty text or size 0 stores nothing: true.
  bool AppendText(uint32_t key, const std::u16string& text);
  bool AppendText(uint32_t key, const char16_t* text);  // NUL-terminated
  bool AppendInteger(uint32_t key, uint32_t value);
  bool AppendBytes(uint32_t key, const void* data, uint32_t size);

  // The first item with this key, a non-zero length and its value wholly
  // inside the list.
  bool Find(uint32_t key, const uint8_t** value, uint32_t* length) const;
  // The value as text (up to its first 0 or the stored length); empty when
  // the item is absent.
  std::u16string TextOf(uint32_t key) const;
  // The u32 value when present with a length of at least 4, else 0.
  uint32_t IntegerOf(uint32_t key) const;

  // Frees owned storage (wiping it); borrowed bytes stay. Then Clear's state.
  void Release();

  const uint8_t* data() const { return data_; }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  bool borrowed() const { return borrowed_; }

 private:
  bool AppendRaw(uint32_t key, const uint8_t* value, uint32_t size, bool textUnits);

  uint8_t* data_ = nullptr;       // writable only when capacity_ > 0
  const uint8_t* readData_ = nullptr;
  uint32_t length_ = 0;
  bool borrowed_ = false;
  uint32_t capacity_ = 0;
  SecureBytes owned_;
};

// ---- The list as items -------------------------------------------------------

struct CardTypeView;

struct CardItem {
  uint32_t key = 0;
  SecureBytes value;  // the stored value, padding included
};

// The items that lie wholly inside `data`; a length that runs past the end
// ends the walk. `complete` tells whether the items tiled the block exactly.
std::vector<CardItem> SplitItems(const uint8_t* data, size_t size, bool* complete = nullptr);

// The text of a text item: UTF-16LE up to its first 0.
std::u16string ItemText(const CardItem& item);
// The first item of this key with a value.
const CardItem* FindItem(const std::vector<CardItem>& items, uint32_t key);

// Sets a text item (an empty text removes it).
void SetItemText(std::vector<CardItem>* items, uint32_t key, const std::u16string& text);

// The item list in the wallet's order for `type` (null: the old order): the
// type's fields in their order, the notes, then items of other keys in their
// old order, then the picture (452, 451, 450) and the sound (461, 460).
// False when the memory cannot be had or the list would pass 4 GiB.
bool JoinItems(const std::vector<CardItem>& items, const CardTypeView* type, SecureBytes* out);

}  // namespace sb
