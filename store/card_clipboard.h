// The card on the clipboard, portable half. Two forms:
//  - the binary block of the registered format "CF_SAFEBINDERCARD": the
//    card's 252-byte record as stored (its dataEncrypted keeps the stored
//    value) followed by its dataLength bytes of CardData, always decrypted;
//  - for cards of built-in types, the Unicode text form for other programs:
//    "<998>: <name> (<type name>)" CR LF, "<label>: <value>" CR LF for each
//    non-empty field, then "<999>:" CR LF and the notes without a line end.
// The Win32 side (store_win32/) puts these on the clipboard and takes them off.
//
// A block from the clipboard is outside input: it is checked before anything
// is stored. A block shorter than 252 bytes, without the card tag, or whose
// dataLength runs past its end is refused. Bytes after the data are ignored
// (the clipboard may round its memory up).
//
// The block carries decrypted card data: it is held in wiping buffers here.
//
// Threads: the main window's thread (the document's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/records.h"
#include "store/secure.h"

namespace sb {

class WalletDocument;

constexpr char kClipboardFormatName[] = "CF_SAFEBINDERCARD";

// The block of card `cardId`: 1 on success, 0 when the card cannot be read.
int EncodeClipboardBlock(WalletDocument& doc, uint32_t cardId, SecureBytes* block);
// The block of a card already read (record as stored, plain data).
void EncodeClipboardBlock(const CardRecord& record, const uint8_t* data, uint32_t length,
                          SecureBytes* block);

enum class BlockStatus {
  Ok = 1,
  TooShort,       // fewer than 252 bytes
  NotACard,       // the record lacks the card tag
  DataPastEnd,    // dataLength runs past the block
};
// Splits a block into its record and a copy of its data (dataLength bytes).
BlockStatus DecodeClipboardBlock(const uint8_t* block, size_t size, CardRecord* record,
                                 SecureBytes* data);

// The text form of a card of a built-in type. False (text empty) for a card
// of any other type, which gets no text form.
bool CardClipboardText(const CardRecord& record, const uint8_t* data, uint32_t length,
                       std::u16string* text);
// Reads the card and builds its text form.
bool CardClipboardText(WalletDocument& doc, uint32_t cardId, std::u16string* text);

enum class PasteStatus {
  Pasted = 1,
  BadBlock,        // see DecodeClipboardBlock
  NoCategory,      // the target category does not exist
  KeyRequired,     // the target is protected and the document has no key
  SaveFailed,
};
struct PastedCard {
  PasteStatus status = PasteStatus::BadBlock;
  uint32_t id = 0;  // the new card's id
  uint32_t icon = 0;
  std::u16string name;
};
// Stores the block's card as a new card of `categoryId` (new id; its data
// encrypted when the category is protected). Returns the new id, or 0.
uint32_t PasteClipboardBlock(WalletDocument& doc, uint32_t categoryId, const uint8_t* block,
                             size_t size, PastedCard* result = nullptr);

}  // namespace sb
