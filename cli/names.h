// Names for what the commands are given: card types, fields, categories and
// cards, by what a person calls them or by their numbers, which keep working
// for scripts.
//
//   TYPE      a card type's key, or its name ("Bank Account")
//   FIELD     a field's key, or its label ("Account number")
//   CATEGORY  a category's id, or its name
//   CARD      a card's id, or "CATEGORY/NAME"; any "/" may be the one that
//             splits it, so either name may hold a "/" of its own
//
// A number that names something is taken as that number; otherwise the text
// is a name. Names compare exactly first; when nothing matches exactly, they
// compare without regard to letter case. More than one match is refused with
// the candidates and their numbers; no match lists what exists.
//
// Card types are the store's own table (and the loaded custom forms), looked
// up through ResolveCardType. Every lookup either fills its out value or gives
// a one-line message. Threads: one call at a time (custom forms are
// process-wide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/context.h"
#include "store/card_types.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sb {
namespace cli {

enum class LookupStatus { Found, Ambiguous, Missing };

struct Lookup {
  LookupStatus status = LookupStatus::Missing;
  std::string message;  // empty when found
  bool found() const { return status == LookupStatus::Found; }
};

// Whether two names are the same without regard to letter case (Latin,
// Greek and Cyrillic letters; other characters compare as they are).
bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b);

// Every card type: the built-in table in its order, then the loaded forms.
std::vector<CardTypeView> AllCardTypes();

Lookup LookUpType(const std::string& arg, CardTypeView* out);
// `out` points into `type.fields`.
Lookup LookUpField(const CardTypeView& type, const std::string& arg, const CardTypeFieldView** out);
Lookup LookUpCategory(WalletDocument& doc, const std::string& arg, CategoryRecord* out);
Lookup LookUpCard(WalletDocument& doc, const std::string& arg, CardRecord* out);

// Fails the command with the lookup's message: not found, or wrong usage for
// a name that fits more than one thing.
int FailLookup(Context& ctx, const Lookup& l);

// The same, failing the command with the message (see context.h's Fail).
bool TypeArg(Context& ctx, const std::string& arg, CardTypeView* out);
bool CategoryArg(Context& ctx, WalletDocument* doc, const std::string& arg, CategoryRecord* out);
bool CardArg(Context& ctx, WalletDocument* doc, const std::string& arg, CardRecord* out);
// A card or a category (rm): exactly one of the two comes back with a
// non-zero id; an argument that names one of each is refused.
bool CardOrCategoryArg(Context& ctx, WalletDocument* doc, const std::string& arg, CardRecord* card,
                       CategoryRecord* category);

// The lines of --help that explain the argument words a usage line names.
std::string ArgumentNotes(const std::string& usage);

}  // namespace cli
}  // namespace sb
