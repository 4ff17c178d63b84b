// Card types: the 43 built-in types (a constant table, in the order the card
// type chooser lists them) and one view through which built-in and custom
// types are presented alike.
//
// Every lookup of a card's type goes through ResolveCardType: built-in types
// first, then the custom types, reached through a resolver that the custom
// forms code installs (SetCustomCardTypeResolver). A key found in neither
// cannot be opened; lists show it as "Unknown custom card".
//
// Field keys of a built-in type with key K are K+1, K+2, ... in table order.
// Names and labels of built-in types are resource string numbers; custom
// types carry texts instead.
//
// Threads: the table is constant; install the resolver once at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sb {

enum class FieldKind : uint16_t {
  Default = 0,
  UpperAll = 1,
  UpperFirst = 2,
  Url = 3,
  Date = 8,
  YesNo = 9,
  Telephone = 11,
  Email = 15,
  Link = 16,
  Time = 17,
};

constexpr size_t kMaxCardFields = 50;
constexpr uint32_t kCustomCardIcon = 118;  // icon of a new card of a custom type

struct CardTypeField {
  uint32_t key = 0;
  uint32_t label = 0;  // resource string number
  uint32_t kind = 0;   // FieldKind code (u32 in tables)
  uint32_t hidden = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
};

struct CardType {
  uint32_t key;
  uint32_t name;   // resource string number
  uint32_t name2;  // equal to name in every row; nothing reads it
  uint32_t icon;
  uint32_t reserved1;
  uint32_t fieldCount;     // at most 50
  uint32_t headlineCount;  // leading fields shown as the card's headline
  CardTypeField fields[kMaxCardFields];
  uint32_t reserved2;
};

constexpr uint32_t kBuiltinCardTypeCount = 43;
uint32_t BuiltinCardTypeCount();
const CardType* BuiltinCardTypeAt(uint32_t index);  // null outside 0..42
const CardType* FindCardType(uint32_t key);         // built-in only; null if absent

// A card type as the screens see it, built-in or custom.
struct CardTypeFieldView {
  uint32_t key = 0;
  uint32_t labelId = 0;         // resource string number, 0 for custom types
  std::u16string labelText;     // custom types' label; empty for built-in ones
  FieldKind kind = FieldKind::Default;
  bool hidden = false;
};
struct CardTypeView {
  uint32_t key = 0;
  uint32_t nameId = 0;          // resource string number, 0 for custom types
  std::u16string nameText;      // custom types' name; empty for built-in ones
  uint32_t icon = 0;
  uint32_t headlineCount = 0;
  bool custom = false;
  std::vector<CardTypeFieldView> fields;
};

CardTypeView ViewOfCardType(const CardType& type);

// Looks a card type up by key: built-in first, then custom. False when the
// key is 0 or names no known type.
using CustomCardTypeResolver = bool (*)(uint32_t key, CardTypeView* out);
void SetCustomCardTypeResolver(CustomCardTypeResolver resolver);  // null: none
bool ResolveCardType(uint32_t key, CardTypeView* out);

// The four categories the shell offers after creating a wallet.
struct DefaultCategory {
  uint32_t name;  // resource string number
  uint32_t defaultCardType;
  uint32_t icon;
};
constexpr size_t kDefaultCategoryCount = 4;
extern const DefaultCategory kDefaultCategories[kDefaultCategoryCount];

}  // namespace sb
