/*
 * Builds a small example wallet from the constant tables below. MakeSampleWallet creates the
 * document, FillWallet adds the categories and then the cards, and BuildData packs each card's
 * texts into one buffer. A failure at any step fails the whole wallet, and a wallet that could not
 * be filled is deleted.
 */
#include "setup/installer/sample_wallet.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/wide.h"
#include "store/bytes.h"
#include "store/card_types.h"
#include "store/clock.h"
#include "store/field_buffer.h"
#include "store/wallet_document.h"

namespace sbinstall {
namespace {

// The key must be one of the fields of the card's type; BuildData passes over any other.
struct SampleField {
  uint32_t key;
  const char16_t* value;
};

struct SampleCard {
  int category;  // index into kCategories
  const char16_t* name;
  std::vector<SampleField> fields;
  const char16_t* notes;
};

struct SampleCategory {
  const char16_t* name;
  // Looked up with FindCardType for each card in the category, so a card takes its type from here:
  // a card with category 3 is of type 500.
  uint32_t cardType;
  uint32_t icon;
  bool isProtected;
};

// Card types: 502 bank account, 526 travel, 515 web site, 500 credit card.
const SampleCategory kCategories[] = {
    {u"Bank Accounts", 502, 61, true},
    {u"Travel", 526, 22, false},
    {u"Web Sites", 515, 5, false},
    {u"Credit Cards", 500, 110, true},
};

const SampleCard kCards[] = {
    {0, u"Current account", {{503, u"12345678"}, {504, u"12-34-56"}, {505, u"Harbour Bank"}, {507, u"tide42"}}, nullptr},
    {0, u"Savings", {{503, u"87654321"}, {504, u"12-34-56"}, {505, u"Harbour Bank"}}, nullptr},
    {3, u"Visa", {{501, u"A N OTHER"}, {502, u"4000 1234 5678 9010"}, {503, u"1234"}}, nullptr},
    {2, u"Mail",
     {{516, u"Mail"}, {517, u"https://mail.example.org"}, {519, u"another"}, {520, u"s3cret"}},
     u"Recovery codes are in the bank card's notes."},
    {1, u"Rail pass", {}, u"Valid on weekdays."},
};

// The card's item list: its type's fields in the type's order, then notes.
bool BuildData(const SampleCard& card, const sb::CardType& type, sb::FieldBuffer* data) {
  // A first pass adds up the room all the items need, because the buffer is allocated once.
  // Lengths are in UTF-16 units without the terminator.
  uint64_t capacity = 0;
  for (const SampleField& f : card.fields) capacity += sb::TextItemSize(std::char_traits<char16_t>::length(f.value));
  if (card.notes) capacity += sb::TextItemSize(std::char_traits<char16_t>::length(card.notes));
  // A card with neither fields nor notes is valid and needs no buffer.
  if (capacity == 0) return true;
  if (!data->Allocate(static_cast<uint32_t>(capacity))) return false;
  // The outer loop follows the type, so the items come out in its order however the table lists
  // them.
  for (uint32_t i = 0; i < type.fieldCount; ++i)
    for (const SampleField& f : card.fields)
      if (f.key == type.fields[i].key && !data->AppendText(f.key, f.value)) return false;
  return !card.notes || data->AppendText(sb::ITEM_NOTES, card.notes);
}

bool FillWallet(sb::WalletDocument* doc) {
  // Holds the new ids in the order of kCategories, so a card's category index serves for both.
  std::vector<uint32_t> categoryIds;
  for (const SampleCategory& c : kCategories) {
    uint32_t id = doc->AddCategory(c.name, c.cardType, c.isProtected ? 1 : 0, c.icon);
    if (id == 0) return false;
    categoryIds.push_back(id);
  }
  sb::CardDefaults defaults;
  if (doc->GetSettings(nullptr, &defaults, nullptr) != 1) return false;
  for (const SampleCard& c : kCards) {
    const SampleCategory& category = kCategories[c.category];
    const sb::CardType* type = sb::FindCardType(category.cardType);
    if (!type) return false;
    // A fresh buffer for each card, so nothing carries over from the one before.
    sb::FieldBuffer data;
    if (!BuildData(c, *type, &data)) return false;
    sb::CardRecord card = sb::NewCardRecord(defaults);
    card.categoryId = categoryIds[c.category];
    card.cardTypeKey = type->key;
    card.icon = type->icon;
    card.modified = sb::NowUtc();
    sb::SetFixedText(card.name, c.name);
    // Has to match the buffer handed to SaveCard; a card without data goes with length 0 and a
    // null pointer.
    card.dataLength = data.length();
    if (doc->SaveCard(card, data.length() ? data.data() : nullptr) == 0) return false;
  }
  return true;
}

}  // namespace

bool MakeSampleWallet(const std::wstring& path, const std::wstring& password) {
  // A wallet that is already there is left alone; the caller decides whose it is.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  bool ok;
  {
    // The block ends the document's life before the file is deleted below, as Windows may refuse
    // to delete a file that is still open.
    sb::WalletDocument doc;
    sb::OpenResult result = doc.Open(sb::ToU(path), sb::ToU(password));
    // Only a newly created wallet is filled. If a file turned up after the check above and was
    // opened instead, it is neither filled nor deleted.
    if (result != sb::OpenResult::Created) {
      // A creation that failed half-way leaves the file it began.
      if (result == sb::OpenResult::CannotWriteHeader || result == sb::OpenResult::CannotSetPassword ||
          result == sb::OpenResult::NewFileInvalid)
        DeleteFileW(path.c_str());
      return false;
    }
    ok = FillWallet(&doc);
    doc.Close();
  }
  // A half-filled wallet left behind would be taken for the user's own at the next install.
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

}  // namespace sbinstall
