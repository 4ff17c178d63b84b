/*
 * Turns a stored card into a clipboard block or readable text, and turns a block back into a new
 * card. The overloads that take a document read the card first, then hand it to the overload that
 * does the formatting. They also catch std::bad_alloc and report failure, whereas the record
 * overloads and DecodeClipboardBlock let it through to their caller. Pasting decodes the block,
 * checks the target category and its key, and only then saves.
 */
#include "store/card_clipboard.h"

#include <algorithm>
#include <new>

#include "res/res_text.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/card_types.h"
#include "store/export_text.h"
#include "store/field_buffer.h"
#include "store/wallet_document.h"

namespace sb {

void EncodeClipboardBlock(const CardRecord& record, const uint8_t* data, uint32_t length,
                          SecureBytes* block) {
  CardRecord r = record;
  // The length written into the record copy must match the bytes that follow it, or decoding would
  // refuse the block. Null data with a length of 20 thus gives a bare record with dataLength 0.
  if (data == nullptr) length = 0;
  r.dataLength = length;
  block->assign(kRecordSize + length, 0);
  EncodeCardRecord(r, block->data());
  if (length > 0) std::copy(data, data + length, block->data() + kRecordSize);
}

int EncodeClipboardBlock(WalletDocument& doc, uint32_t cardId, SecureBytes* block) {
  try {
    CardRecord record;
    SecureBytes data;
    uint32_t length = 0;
    if (!doc.ReadCard(cardId, &record, &data, &length)) return 0;
    EncodeClipboardBlock(record, data.data(), length, block);
    return 1;
  } catch (const std::bad_alloc&) {
    block->clear();
    return 0;
  }
}

// Both outputs are written only after every check has passed, so a refused block leaves them as
// they were.
BlockStatus DecodeClipboardBlock(const uint8_t* block, size_t size, CardRecord* record,
                                 SecureBytes* data) {
  // This check comes first because the tag and length are read from inside the record, and the
  // subtraction below relies on it not to wrap.
  if (block == nullptr || size < kRecordSize) return BlockStatus::TooShort;
  if (GetU32(block + crd::kTag) != CARD_TAG) return BlockStatus::NotACard;
  uint32_t length = GetU32(block + crd::kDataLength);
  // Compared by subtraction, since adding the record size to a huge length could overflow. In a
  // 300-byte block, 48 bytes of data fit and 49 are refused.
  if (length > size - kRecordSize) return BlockStatus::DataPastEnd;
  *record = DecodeCardRecord(block);
  data->assign(block + kRecordSize, block + kRecordSize + length);
  return BlockStatus::Ok;
}

bool CardClipboardText(const CardRecord& record, const uint8_t* data, uint32_t length,
                       std::u16string* text) {
  text->clear();
  const CardType* builtin = FindCardType(record.cardTypeKey);
  if (builtin == nullptr) return false;
  CardTypeView type = ViewOfCardType(*builtin);
  *text = FormatText(u"%s: %s (%s)\r\n",
                     {ResText(IDS_EXPORT_CARD), FixedText(record.name), ResText(builtin->name)});
  for (const FieldLine& f : CardFieldLines(type, data, length))
    *text += FormatText(u"%s: %s\r\n", {f.label, f.value});
  FieldBuffer items;
  // Null data is attached with length 0, so such a card simply has no notes.
  items.AttachForReading(data, data != nullptr ? length : 0);
  std::u16string notes = items.TextOf(ITEM_NOTES);
  if (!notes.empty()) *text += FormatText(u"%s:\r\n", {ResText(IDS_EXPORT_NOTES)}) + notes;
  return true;
}

bool CardClipboardText(WalletDocument& doc, uint32_t cardId, std::u16string* text) {
  try {
    CardRecord record;
    SecureBytes data;
    uint32_t length = 0;
    if (!doc.ReadCard(cardId, &record, &data, &length)) return false;
    return CardClipboardText(record, data.data(), length, text);
  } catch (const std::bad_alloc&) {
    text->clear();
    return false;
  }
}

uint32_t PasteClipboardBlock(WalletDocument& doc, uint32_t categoryId, const uint8_t* block,
                             size_t size, PastedCard* result) {
  PastedCard local;
  PastedCard& out = result != nullptr ? *result : local;
  // Clears whatever an earlier paste left in the caller's result, so id stays 0 on every failure
  // path.
  out = PastedCard();
  try {
    CardRecord record;
    SecureBytes data;
    if (DecodeClipboardBlock(block, size, &record, &data) != BlockStatus::Ok) {
      out.status = PasteStatus::BadBlock;
      return 0;
    }
    CategoryRecord category;
    if (!doc.GetCategory(categoryId, &category)) {
      out.status = PasteStatus::NoCategory;
      return 0;
    }
    // Encrypting with a key the document does not have would make the data
    // unreadable for good.
    if (category.protectedFlag != 0 && !doc.HasKey()) {
      out.status = PasteStatus::KeyRequired;
      return 0;
    }
    // The block still carries the id and category of the card it was copied from; both are
    // replaced so the paste makes a new card in the target category.
    record.id = 0;
    record.categoryId = categoryId;
    // No length is passed beside the data: the record's dataLength is the only one, and decoding
    // made it equal to the size of data.
    uint32_t id = doc.SaveCard(record, data.empty() ? nullptr : data.data());
    if (id == 0) {
      out.status = PasteStatus::SaveFailed;
      return 0;
    }
    out.status = PasteStatus::Pasted;
    out.id = id;
    out.icon = record.icon;
    out.name = FixedText(record.name);
    return id;
  } catch (const std::bad_alloc&) {
    out.status = PasteStatus::SaveFailed;
    return 0;
  }
}

}  // namespace sb
