/*
 * Resolves the text of a command argument to a card type, field, category or card, and words the
 * message when it cannot. Each lookup converts the argument to UTF-16, tries it as a number, and
 * then rates the names through Likeness and BestMatches, so an exact match beats one that differs
 * in case. The result travels as a Lookup, and the functions ending in Arg turn a failed one into
 * the command's error through FailLookup. The name lists are built in step with the records they
 * came from, so a matched position leads back to its record.
 */
#include "cli/names.h"

#include <algorithm>

#include "cli/text.h"
#include "store/custom_forms.h"

namespace sb {
namespace cli {
namespace {

// A failure message lists at most this many of what exists.
constexpr size_t kListedAtMost = 50;

// Maps one UTF-16 unit to its lower-case form by fixed ranges, independent of the locale. The
// result serves only for comparing. Units outside the ranges, surrogates included, come back
// unchanged.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : static_cast<char16_t>(c + 32);  // Latin-1, not the sign
  // Latin Extended-A: upper and lower case in pairs, the upper one first.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return static_cast<char16_t>(c | 1);
  // In these two ranges the upper-case letter has the odd code, the reverse of the ranges above:
  // 0x139 becomes 0x13A, while 0x13A stays. Setting the low bit here would join the wrong
  // neighbours.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  // This capital stands outside the pairs, because its lower-case form lies back in Latin-1.
  if (c == 0x178) return 0xFF;
  // 0x3A2 is an unassigned gap among the Greek capitals, so it is left as it is.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);  // Greek
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);               // Cyrillic
  // This Cyrillic row lies 80 below its lower-case forms, not 32: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

// 2 the same, 1 the same ignoring case, 0 different.
int Likeness(const std::u16string& name, const std::u16string& query) {
  if (name == query) return 2;
  return SameNameIgnoringCase(name, query) ? 1 : 0;
}

// Positions of the best matches: the exact ones, else those ignoring case.
std::vector<size_t> BestMatches(const std::vector<int>& likeness) {
  // Likeness values {1, 2, 0, 2} give positions 1 and 3, since the exact matches hide the looser
  // one. {1, 0, 1} gives 0 and 2.
  int best = 0;
  for (int l : likeness) best = std::max(best, l);
  std::vector<size_t> out;
  // Without this return, a best of 0 would make every non-matching entry count as a match.
  if (best == 0) return out;
  for (size_t i = 0; i < likeness.size(); ++i) {
    if (likeness[i] == best) out.push_back(i);
  }
  return out;
}

// A name with the number a user can give instead. MatchName compares the name, and ListOf prints
// both.
struct Named {
  std::u16string name;
  uint32_t number;
};

std::string Quoted(const std::u16string& s) { return "\"" + PrintableText(s) + "\""; }
// Lookups refuse malformed UTF-8 first, so only valid text reaches here.
std::string Quoted(const std::string& utf8) {
  std::u16string s;
  return Quoted(Utf8ToUtf16(utf8, &s) ? s : u"?");
}

// Lists the items at the positions in `which`, in that order, as "name" (number) separated by
// commas.
std::string ListOf(const std::vector<Named>& items, const std::vector<size_t>& which) {
  std::string out;
  size_t listed = 0;
  for (size_t i : which) {
    // The test comes before an item is added, so exactly 50 positions print without a tail, while
    // 53 print 50 and end in ", and 3 more".
    if (listed == kListedAtMost) {
      out += ", and " + std::to_string(which.size() - listed) + " more";
      break;
    }
    if (listed++ > 0) out += ", ";
    out += Quoted(items[i].name) + " (" + std::to_string(items[i].number) + ")";
  }
  return out;
}

// Lists all items by passing every position to the overload above, so the same limit applies.
std::string ListOf(const std::vector<Named>& items) {
  std::vector<size_t> all(items.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return ListOf(items, all);
}

Lookup Found() {
  Lookup l;
  l.status = LookupStatus::Found;
  return l;
}
Lookup Failed(LookupStatus status, const std::string& message) {
  Lookup l;
  l.status = status;
  l.message = message;
  return l;
}

// One name among `items`: Found with its position, Ambiguous with the
// candidates, or Missing without a message (each caller says what exists).
// `what` names the kind ("card type"), `number` what its number is called.
Lookup MatchName(const std::vector<Named>& items, const std::u16string& query, const std::string& what,
                 const std::string& number, size_t* index) {
  // Holds one rating per item in the same order, which is what makes a position from BestMatches
  // valid in `items`.
  std::vector<int> likeness;
  likeness.reserve(items.size());
  for (const Named& n : items) likeness.push_back(Likeness(n.name, query));
  const std::vector<size_t> best = BestMatches(likeness);
  if (best.size() == 1) {
    *index = best[0];
    return Found();
  }
  // Two items with the very same name both rate 2, so even an exact name can be ambiguous. Only
  // the number tells them apart then.
  if (best.size() > 1)
    return Failed(LookupStatus::Ambiguous,
                  what + " " + Quoted(query) + " is ambiguous: " + ListOf(items, best) + "; give its " + number);
  // `index` is written only on Found, so callers must check the status before using it.
  return Failed(LookupStatus::Missing, "");
}

// The argument as UTF-16; false with a Missing lookup for malformed UTF-8,
// which could otherwise pass for an empty name.
bool Arg16(const std::string& arg, const char* what, std::u16string* out, Lookup* refused) {
  if (Utf8ToUtf16(arg, out)) return true;
  *refused = Failed(LookupStatus::Missing, std::string("the ") + what + " is not valid UTF-8");
  return false;
}

}  // namespace

// Comparing the lengths first is enough because FoldCase turns one unit into exactly one unit.
// Spellings of different length, such as "ß" and "ss", therefore never match.
bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::vector<CardTypeView> AllCardTypes() {
  std::vector<CardTypeView> types;
  for (uint32_t i = 0; i < BuiltinCardTypeCount(); ++i) types.push_back(ViewOfCardType(*BuiltinCardTypeAt(i)));
  for (uint32_t i = 0; i < CustomFormCount(); ++i) types.push_back(ViewOfCustomCardType(*CustomFormByIndex(i)));
  return types;
}

// A number that resolves as a key wins at once. One that does not is still tried as a name, so a
// type whose name is all digits can be found when no type has that key.
Lookup LookUpType(const std::string& arg, CardTypeView* out) {
  std::u16string query;
  Lookup refused;
  if (!Arg16(arg, "card type", &query, &refused)) return refused;
  uint32_t key;
  const bool isNumber = ParseU32(arg, &key);
  if (isNumber && ResolveCardType(key, out)) return Found();
  const std::vector<CardTypeView> types = AllCardTypes();
  std::vector<Named> named;
  // `named` follows the order of `types`, so the position MatchName returns picks the right view
  // below.
  for (const CardTypeView& t : types) named.push_back({TypeName(t), t.key});
  size_t i;
  Lookup l = MatchName(named, query, "card type", "key", &i);
  if (l.found()) *out = types[i];
  if (l.status != LookupStatus::Missing) return l;
  // `key` is used only when ParseU32 accepted the text; otherwise the message quotes the argument
  // itself.
  const std::string head = isNumber ? "unknown card type " + std::to_string(key) : "no card type " + Quoted(arg);
  return Failed(LookupStatus::Missing, head + "; card types: " + ListOf(named) +
                                           (CustomFormCount() == 0 ? " (custom ones need --forms FILE)" : ""));
}

// Searches only the fields of the given type, by key and then by label. The pointer handed out
// stays valid only while `type` lives and its `fields` are not changed, so do not pass a
// temporary.
Lookup LookUpField(const CardTypeView& type, const std::string& arg, const CardTypeFieldView** out) {
  std::u16string query;
  Lookup refused;
  if (!Arg16(arg, "field", &query, &refused)) return refused;
  uint32_t key;
  const bool isNumber = ParseU32(arg, &key);
  if (isNumber) {
    for (const CardTypeFieldView& f : type.fields) {
      if (f.key == key) {
        *out = &f;
        return Found();
      }
    }
  }
  std::vector<Named> named;
  for (const CardTypeFieldView& f : type.fields) named.push_back({FieldLabel(f), f.key});
  const std::string typeText = "card type " + Quoted(TypeName(type)) + " (" + std::to_string(type.key) + ")";
  size_t i;
  Lookup l = MatchName(named, query, "field", "key", &i);
  if (l.found()) *out = &type.fields[i];
  // Adds the card type to the message, since the same label may occur in other types.
  if (l.status == LookupStatus::Ambiguous) l.message = l.message + " (" + typeText + ")";
  if (l.status != LookupStatus::Missing) return l;
  const std::string head = isNumber ? "field " + std::to_string(key) + " is not a field of " + typeText
                                    : typeText + " has no field " + Quoted(arg);
  return Failed(LookupStatus::Missing, head + "; its fields: " + ListOf(named));
}

// Follows the same order as LookUpType, with the wallet's categories as the candidates. `out` is a
// copy of the record, filled by GetCategory or taken from the list.
Lookup LookUpCategory(WalletDocument& doc, const std::string& arg, CategoryRecord* out) {
  std::u16string query;
  Lookup refused;
  if (!Arg16(arg, "category", &query, &refused)) return refused;
  uint32_t id;
  const bool isNumber = ParseU32(arg, &id);
  // Any result other than 1 falls through to the name search, so digits can still match a
  // category's name.
  if (isNumber && doc.GetCategory(id, out) == 1) return Found();
  std::vector<CategoryRecord> cats;
  doc.ListCategories(&cats);
  std::vector<Named> named;
  for (const CategoryRecord& c : cats) named.push_back({FixedText(c.name), c.id});
  size_t i;
  Lookup l = MatchName(named, query, "category", "id", &i);
  if (l.found()) *out = cats[i];
  if (l.status != LookupStatus::Missing) return l;
  const std::string head = isNumber ? "no category with id " + std::to_string(id) : "no category " + Quoted(arg);
  return Failed(LookupStatus::Missing,
                head + (named.empty() ? "; the wallet has no categories" : "; categories: " + ListOf(named)));
}

namespace {
// The whole record of a listed card: the one of its id, unless a damaged
// wallet holds the id twice, when a walk to that very entry reads it.
bool ListedCard(WalletDocument& doc, const RecordList& records, const ListedRecord* card, CardRecord* out) {
  // Counts the cards that share this id. Categories are left out of the count, so a category with
  // the same number does not force the slower walk.
  size_t sameId = 0;
  for (const ListedRecord& r : records) sameId += r.isCard && r.id == card->id;
  if (sameId == 1) return doc.GetCardRecord(card->id, out) == 1;
  // `card` must point into `records` itself: its position is worked out by subtracting pointers,
  // and a pointer to a copy would give a meaningless index.
  const size_t index = static_cast<size_t>(card - &records[0]);
  size_t at = 0;
  bool got = false;
  // The walk counts categories and cards alike, as `records` does, and relies on both having the
  // same order. Returning true goes on to the next record and false stops. For index 3 the first
  // three records are passed over and the fourth is read. If the walk ends early, `got` stays
  // false.
  doc.VisitRecords([&](const StreamRecord& r) {
    if (at++ < index) return true;
    got = r.isCard;
    if (got) *out = r.card;
    return false;
  });
  return got;
}
}  // namespace

// Tries the id first, then the CATEGORY/NAME form. The path search works on the light record list,
// and the full card is read only once a single candidate is left.
Lookup LookUpCard(WalletDocument& doc, const std::string& arg, CardRecord* out) {
  std::u16string query;
  Lookup refused;
  if (!Arg16(arg, "card", &query, &refused)) return refused;
  uint32_t id;
  const bool isNumber = ParseU32(arg, &id);
  if (isNumber && doc.GetCardRecord(id, out) == 1) return Found();
  // Without a "/" there is no category to search in, so a bare card name is refused here even if
  // only one card has it.
  if (query.find(u'/') == std::u16string::npos) {
    if (isNumber) return Failed(LookupStatus::Missing, "no card with id " + std::to_string(id));
    return Failed(LookupStatus::Missing,
                  "no card " + Quoted(arg) + "; name a card by its id or as CATEGORY/NAME");
  }
  RecordList records;
  doc.ListRecords(&records);
  std::vector<const ListedRecord*> cats;
  std::vector<const ListedRecord*> cards;
  for (const ListedRecord& r : records) {
    if (r.isCard) cards.push_back(&r);
    else cats.push_back(&r);
  }
  // Every "/" may be the one between the category's name and the card's.
  std::vector<Named> named;  // "Category/Card" of each candidate
  // `found`, `named` and `likeness` grow together, one entry per candidate, so a position in one
  // is valid in the others.
  std::vector<const ListedRecord*> found;
  std::vector<int> likeness;
  std::vector<const ListedRecord*> matchedCats;
  // Tries each "/" in turn: "A/B/C" is read as category "A" with card "B/C", then as category
  // "A/B" with card "C".
  for (size_t slash = query.find(u'/'); slash != std::u16string::npos; slash = query.find(u'/', slash + 1)) {
    const std::u16string catPart = query.substr(0, slash);
    const std::u16string cardPart = query.substr(slash + 1);
    for (const ListedRecord* c : cats) {
      const std::u16string catName = records.Name(*c);
      const int catLike = Likeness(catName, catPart);
      if (catLike == 0) continue;
      // Remembered even if no card fits, so that a failure can list the cards of the right
      // category. A name matches only a part of its own length, so one category fits at most one
      // "/" and enters this list once.
      matchedCats.push_back(c);
      for (const ListedRecord* k : cards) {
        if (k->categoryId != c->id) continue;
        const std::u16string cardName = records.Name(*k);
        const int cardLike = Likeness(cardName, cardPart);
        if (cardLike == 0) continue;
        named.push_back({catName + u"/" + cardName, k->id});
        found.push_back(k);
        // The weaker half decides: an exact category (2) with a card that differs in case (1)
        // rates 1, and so loses to a pair that is exact in both halves.
        likeness.push_back(std::min(catLike, cardLike));
      }
    }
  }
  const std::vector<size_t> best = BestMatches(likeness);
  if (best.size() == 1) {
    if (!ListedCard(doc, records, found[best[0]], out)) return Failed(LookupStatus::Missing, "cannot read the card");
    return Found();
  }
  if (best.size() > 1)
    return Failed(LookupStatus::Ambiguous,
                  "card " + Quoted(query) + " is ambiguous: " + ListOf(named, best) + "; give its id");
  // No category matched at any "/", so the categories are listed; otherwise the message below
  // lists the cards in those that did match.
  if (matchedCats.empty()) {
    std::vector<Named> catNames;
    for (const ListedRecord* c : cats) catNames.push_back({records.Name(*c), c->id});
    return Failed(LookupStatus::Missing,
                  "no card " + Quoted(query) + ": no such category" +
                      (catNames.empty() ? "; the wallet has no categories" : "; categories: " + ListOf(catNames)));
  }
  std::vector<Named> existing;
  for (const ListedRecord* c : matchedCats) {
    for (const ListedRecord* k : cards) {
      if (k->categoryId == c->id) existing.push_back({records.Name(*c) + u"/" + records.Name(*k), k->id});
    }
  }
  return Failed(LookupStatus::Missing, "no card " + Quoted(query) +
                                           (existing.empty() ? "; its category has no cards"
                                                             : "; cards there: " + ListOf(existing)));
}

int FailLookup(Context& ctx, const Lookup& l) {
  return Fail(ctx, l.message, l.status == LookupStatus::Ambiguous ? kExitUsage : kExitNotFound);
}

// Needs no damage note, unlike the wallet lookups below, because card types do not come from the
// wallet document.
bool TypeArg(Context& ctx, const std::string& arg, CardTypeView* out) {
  const Lookup l = LookUpType(arg, out);
  if (!l.found()) FailLookup(ctx, l);
  return l.found();
}

bool CategoryArg(Context& ctx, WalletDocument* doc, const std::string& arg, CategoryRecord* out) {
  const Lookup l = LookUpCategory(*doc, arg, out);
  if (!l.found()) {
    FailLookup(ctx, l);
    NoteDamage(ctx, doc);  // it may lie past a damaged place
  }
  return l.found();
}

bool CardArg(Context& ctx, WalletDocument* doc, const std::string& arg, CardRecord* out) {
  const Lookup l = LookUpCard(*doc, arg, out);
  if (!l.found()) {
    FailLookup(ctx, l);
    NoteDamage(ctx, doc);
  }
  return l.found();
}

// Runs both lookups before deciding, because a name may fit one of each. The outputs are cleared
// first and set only on success, so after a refusal neither holds an id.
bool CardOrCategoryArg(Context& ctx, WalletDocument* doc, const std::string& arg, CardRecord* card,
                       CategoryRecord* category) {
  *card = CardRecord();
  *category = CategoryRecord();
  CardRecord k;
  CategoryRecord c;
  const Lookup byCard = LookUpCard(*doc, arg, &k);
  const Lookup byCategory = LookUpCategory(*doc, arg, &c);
  // For a removal, any doubt refuses.
  for (const Lookup* l : {&byCard, &byCategory}) {
    if (l->status == LookupStatus::Ambiguous) {
      FailLookup(ctx, *l);
      return false;
    }
  }
  // Reached, for example, by "A/B" when category "A" holds a card "B" and another category is
  // itself named "A/B".
  if (byCard.found() && byCategory.found()) {
    Fail(ctx, Quoted(arg) + " names card " + std::to_string(k.id) + " and category " + std::to_string(c.id) +
                  "; give an id", kExitUsage);
    return false;
  }
  if (byCard.found()) *card = k;
  if (byCategory.found()) *category = c;
  if (byCard.found() || byCategory.found()) return true;
  uint32_t id;
  // Chooses the message closest to what was typed: a number gets one line covering both kinds, a
  // text with "/" the card lookup's message, and other text the list of categories.
  if (ParseU32(arg, &id)) Fail(ctx, "no card or category with id " + std::to_string(id), kExitNotFound);
  else if (arg.find('/') != std::string::npos) FailLookup(ctx, byCard);
  else FailLookup(ctx, byCategory);
  NoteDamage(ctx, doc);
  return false;
}

// Builds the notes from the words found in the usage line, in the order of the table. Returns an
// empty string when none occurs, so the heading never stands alone.
std::string ArgumentNotes(const std::string& usage) {
  struct Note {
    const char* word;
    const char* text;
  };
  static const Note kNotes[] = {
      {"CARD", "a card's id, or CATEGORY/NAME: \"Bank/Current account\""},
      {"CATEGORY", "a category's id or name"},
      {"TYPE", "a card type's key or name: \"Bank Account\" (\"safebinder-cli types\" lists them)"},
      {"FIELD", "a field's key or label: \"Account number\""},
  };
  auto isWordChar = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
  std::string out;
  for (const Note& n : kNotes) {
    const std::string word = n.word;
    bool named = false;
    // Accepts only whole words: CARD inside CARDS is passed over and the search goes on, while
    // CATEGORY before a "/" counts.
    for (size_t at = usage.find(word); at != std::string::npos && !named; at = usage.find(word, at + 1)) {
      const size_t end = at + word.size();
      named = (at == 0 || !isWordChar(usage[at - 1])) && (end == usage.size() || !isWordChar(usage[end]));
    }
    if (!named) continue;
    // Pads the word to ten columns: CARD gets six spaces, CATEGORY two. A new word in the table
    // must not be longer than ten letters, or the unsigned subtraction wraps round.
    out += "  " + word + std::string(10 - word.size(), ' ') + n.text;
    if (word == "FIELD" && usage.find("FIELD=VALUE") != std::string::npos) out += "; the first \"=\" ends it";
    out += "\n";
  }
  if (out.empty()) return out;
  return "Arguments:\n" + out + "Names are compared exactly, or failing that without regard to case.\n\n";
}

}  // namespace cli
}  // namespace sb
