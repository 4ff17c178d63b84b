// ls, add-category, add-card, show, edit-card, rm, protect.
#include <charconv>
#include <map>
#include <ostream>
#include <unordered_map>

#include "store/field_buffer.h"
#include "cli/commands.h"
#include "cli/generator.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/field_buffer.h"

namespace sb {
namespace cli {
namespace {

// Carries out the card and category commands on a wallet: listing, adding, showing, editing,
// removing and switching protection. A command loads any extra forms it needs, opens the wallet,
// turns names into records, and asks for the password only where card data or a protected category
// requires it. Changes to a card go through one route: the items are gathered in memory, the
// options are applied to them, and SaveItems joins and stores them. The helpers report their own
// failure before they return false, so callers just leave with a nonzero status. Results go to
// standard output, while warnings go to standard error, so scripts can read the ids, paths and
// JSON undisturbed.
constexpr size_t kMaxNameChars = 63;    // the dialogs' limit for names
constexpr size_t kMaxValueChars = 255;  // a field value's buffer holds 256 with its 0
constexpr uint32_t kDefaultCategoryType = 500;
constexpr size_t kOutputPiece = 64 * 1024;  // ls writes its text in pieces of about this size

// Without --name this succeeds and leaves *name as it was. An empty name on the command line is
// refused, so CmdEditCard can take an empty string to mean "keep the old name", while the add
// commands test for the option themselves.
bool NameArg(Context& ctx, std::u16string* name) {
  const std::string* v = ctx.args.Value("--name");
  if (v == nullptr) return true;
  if (!ArgText(ctx, *v, "the name", name)) return false;
  if (name->empty()) {
    Fail(ctx, "the name must not be empty", kExitUsage);
    return false;
  }
  // The size is in UTF-16 units: 63 pass and 64 are refused, and a character outside the basic
  // plane counts as two.
  if (name->size() > kMaxNameChars) {
    Fail(ctx, "the name is longer than 63 characters", kExitUsage);
    return false;
  }
  return true;
}

// Searches the whole type instead of stopping at the first match, because several fields may share
// one key and a single hidden one makes the shared value secret.
bool HiddenKey(const CardTypeView& type, uint32_t key) {
  for (const CardTypeFieldView& f : type.fields) {
    if (f.key == key && f.hidden) return true;
  }
  return false;
}

// The field named by an option's FIELD, by key or label of the card type.
bool OptionField(Context& ctx, const CardTypeView* type, const std::string& name, const CardTypeFieldView** field) {
  // CmdEditCard passes null for a card whose type it cannot resolve. Only options that name a
  // field get here, so the name and notes of such a card can still be changed.
  if (type == nullptr) {
    Fail(ctx, "the card's type is unknown; load it with --forms to set fields");
    return false;
  }
  const Lookup found = LookUpField(*type, name, field);
  if (!found.found()) {
    FailLookup(ctx, found);
    return false;
  }
  return true;
}

// The values that --set FIELD=VALUE, --ask FIELD and --generate FIELD give,
// in that order. Hidden values given on the command line, or going into a
// category whose cards are stored in the clear, are warned about on
// standard error.
bool FieldSets(Context& ctx, const CardTypeView* type, bool categoryProtected,
               std::vector<std::pair<uint32_t, std::u16string>>* sets) {
  // Collected over all three options, so that the warning about an unprotected category is given
  // once at the end, however many hidden values there are.
  bool hiddenGiven = false;
  for (const std::string& s : ctx.args.Values("--set")) {
    // The first equals sign splits the option: "PIN=a=b" means field "PIN" and value "a=b". A
    // label that itself contains the sign has to be given by its key here. "PIN=" is accepted and
    // gives an empty value.
    size_t eq = s.find('=');
    if (eq == std::string::npos) {
      Fail(ctx, "--set needs FIELD=VALUE: " + s, kExitUsage);
      return false;
    }
    const CardTypeFieldView* field = nullptr;
    if (!OptionField(ctx, type, s.substr(0, eq), &field)) return false;
    const uint32_t key = field->key;
    std::u16string value;
    if (!ArgText(ctx, s.substr(eq + 1), "the value", &value)) return false;
    if (value.size() > kMaxValueChars) {
      Fail(ctx, "the value of field " + std::to_string(key) + " is longer than 255 characters", kExitUsage);
      return false;
    }
    // Hidden is decided by key, not by the one field that matched, as CmdShow does when it masks.
    // An empty value gives nothing away and brings no warning.
    if (HiddenKey(*type, key) && !value.empty()) {
      hiddenGiven = true;
      ctx.err << "safebinder-cli: warning: the value of hidden field \"" << PrintableText(FieldLabel(*field))
              << "\" is on the command line, where the list of processes and the shell's history show it; "
                 "use --ask or --generate\n";
    }
    // A field named twice stays in the list twice. The callers apply the pairs in this order, so
    // the later value is applied last, and a value from --ask or --generate comes after one from
    // --set wherever it stood on the command line.
    sets->emplace_back(key, value);
  }
  // --ask FIELD: the value is read without echo (or a line of standard input
  // with --password-stdin), so it never shows in the process list.
  for (const std::string& name : ctx.args.Values("--ask")) {
    const CardTypeFieldView* field = nullptr;
    if (!OptionField(ctx, type, name, &field)) return false;
    SecureBytes line;
    std::string error;
    std::u16string value;
    if (!ctx.passwords.NewValue("Value of " + name + ": ", &line, &error)) {
      Fail(ctx, error);
      return false;
    }
    // The typed bytes become known as text only here, so bad UTF-8 and excessive length are both
    // found after the prompt and share one message.
    const bool ok = Utf8ToUtf16(std::string(line.begin(), line.end()), &value);
    if (!ok || value.size() > kMaxValueChars) {
      Fail(ctx, "the value of field " + std::to_string(field->key) + " is not valid UTF-8 or longer than 255 characters", kExitUsage);
      return false;
    }
    hiddenGiven = hiddenGiven || (HiddenKey(*type, field->key) && !value.empty());
    sets->emplace_back(field->key, value);
  }
  // --generate FIELD: a new password (or passphrase) that nothing prints.
  for (const std::string& name : ctx.args.Values("--generate")) {
    const CardTypeFieldView* field = nullptr;
    if (!OptionField(ctx, type, name, &field)) return false;
    GeneratorOptions options;
    // The generator options are the same for all the fields, but Generate runs once for each, so
    // two --generate options get separately made values.
    if (!GeneratorArgs(ctx, &options)) return false;
    SecureBytes made;
    std::string error;
    if (!Generate(options, &made, &error)) {
      Fail(ctx, error, kExitUsage);
      return false;
    }
    std::u16string value;
    Utf8ToUtf16(std::string(made.begin(), made.end()), &value);
    hiddenGiven = hiddenGiven || HiddenKey(*type, field->key);
    sets->emplace_back(field->key, value);
  }
  if (hiddenGiven && !categoryProtected) {
    ctx.err << "safebinder-cli: warning: the card's category is not protected, so its hidden values are stored "
               "in the clear and anyone with the file can read them without the password (protect WALLET "
               "CATEGORY on)\n";
  }
  return true;
}

bool NotesArg(Context& ctx, bool* given, std::u16string* notes) {
  // *given tells a missing --notes from --notes with empty text: the first leaves a card's notes
  // alone, the second replaces them with nothing.
  const std::string* v = ctx.args.Value("--notes");
  *given = v != nullptr;
  return v == nullptr || ArgText(ctx, *v, "the notes", notes);
}

// For an id that is already known. Any result but 1 from the document is reported as not found,
// with that exit status.
bool CardOf(Context& ctx, WalletDocument* doc, uint32_t id, CardRecord* card) {
  if (doc->GetCardRecord(id, card) != 1) {
    Fail(ctx, "no card with id " + std::to_string(id), kExitNotFound);
    return false;
  }
  return true;
}

// The mask is five asterisks whatever the value's length, so the output does not show how long a
// secret is.
void PrintField(Context& ctx, const std::u16string& label, const char* kind, bool hidden,
                const std::u16string& value, bool reveal) {
  ctx.out << PrintableText(label) << " [" << kind << (hidden ? ", hidden" : "") << "]: "
          << (hidden && !reveal ? std::string("*****") : PrintableText(value)) << "\n";
}

// Keys that CmdShow leaves out of the raw item list of an unknown type, because the notes, picture
// and sound have output of their own.
bool IsAttachmentKey(uint32_t key) {
  return key == ITEM_NOTES || key == ITEM_PICTURE || key == ITEM_PICTURE_FORMAT ||
         key == ITEM_PICTURE_NAME || key == ITEM_SOUND || key == ITEM_SOUND_NAME;
}

}  // namespace

// Reads a card with its data, asking for the password where it is needed.
bool ReadWholeCard(Context& ctx, WalletDocument* doc, uint32_t id, CardRecord* card,
                   std::vector<CardItem>* items) {
  // The record comes first because it decides whether a key is needed. The key must be there
  // before the data is read.
  if (!CardOf(ctx, doc, id, card)) return false;
  if (CardNeedsKey(doc, *card) && !RequireKey(ctx, doc)) return false;
  SecureBytes data;
  uint32_t length = 0;
  if (doc->ReadCard(id, card, &data, &length) != 1) {
    Fail(ctx, "cannot read card " + std::to_string(id));
    return false;
  }
  // card->dataLength is the length the record claims, and length is what could be read. If the
  // record says 900 bytes and the file ends after 600, only those 600 are split into items.
  if (length < card->dataLength) {
    // Cut short by the end of the file: shown as far as it goes, never
    // stored back shorter than it was.
    const std::string path = Utf16ToUtf8(doc->GetPath());
    const std::string what = "card " + std::to_string(id) + "'s data is cut short by the end of the file (" + path +
                             " is damaged); \"safebinder-cli check " + path + "\" tells what is wrong, and "
                             "\"safebinder-cli recover " + path + "\" makes a copy with what can be saved";
    // A wallet open for writing means the caller will store the card again, which would make the
    // loss permanent, so it stops here. A read-only wallet goes on with the part that was read.
    if (!doc->IsReadOnly()) {
      Fail(ctx, "cannot change " + what);
      return false;
    }
    // CmdShow prints what there is and then turns this flag into a failure status, so a script
    // does not take the partial card for a whole one.
    ctx.damaged = true;
    ctx.err << "safebinder-cli: warning: only part of " << what << "\n";
  }
  *items = SplitItems(data.data(), length);
  return true;
}

bool SaveItems(Context& ctx, WalletDocument* doc, CardRecord* card, const std::vector<CardItem>& items,
               const CardTypeView* type, uint32_t* id) {
  SecureBytes data;
  if (!JoinItems(items, type, &data)) {
    Fail(ctx, "the card is too large");
    return false;
  }
  // Must match the joined data before the record is saved: ReadWholeCard later compares this
  // length with the bytes it gets to recognise a card that is cut short.
  card->dataLength = static_cast<uint32_t>(data.size());
  // SaveCard compares against the stored version with its time cleared.
  card->modified = SystemTime();
  *id = doc->SaveCard(*card, data.empty() ? nullptr : data.data());
  // Zero is no valid record id, so it serves as the failure result.
  if (*id == 0) {
    Fail(ctx, "cannot save the card");
    return false;
  }
  return true;
}

int CmdLs(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  WalletDocument doc;
  if (!OpenToList(ctx, ctx.args.positional[0], &doc)) return 1;
  RecordList records;
  doc.ListRecords(&records);
  NoteDamage(ctx, &doc);  // from the listing's own walk
  // Categories in file order, each with its cards in file order.
  std::vector<const ListedRecord*> cats;
  // Both containers hold pointers into records, which must therefore stay unchanged and alive
  // until the listing is written. Looking up a category without cards creates an empty list, and
  // the inner loops then do nothing.
  std::unordered_map<uint32_t, std::vector<const ListedRecord*>> cards;
  for (const ListedRecord& r : records) {
    if (r.isCard) cards[r.categoryId].push_back(&r);
    else cats.push_back(&r);
  }
  // One path a line, as show, clip, edit-card, rm and mv take them (completion reads these).
  if (ctx.args.Has("--paths")) {
    // Tested before --json, so this form wins when both are given. A category "Bank" with a card
    // "Visa" gives the lines "Bank" and "Bank/Visa".
    for (const ListedRecord* c : cats) {
      ctx.out << PrintableText(records.Name(*c)) << "\n";
      for (const ListedRecord* k : cards[c->id])
        ctx.out << PrintableText(records.Name(*c) + u"/" + records.Name(*k)) << "\n";
    }
    return 0;
  }
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginObject().Key("categories").BeginArray();
    for (const ListedRecord* c : cats) {
      j.BeginObject()
          .Field("id", c->id)
          .Field("name", records.Name(*c))
          .Field("path", records.Name(*c))
          .Flag("protected", c->flag != 0)
          .Field("icon", c->icon)
          .Field("defaultType", c->type)
          .Key("cards")
          .BeginArray();
      for (const ListedRecord* k : cards[c->id]) {
        j.BeginObject()
            .Field("id", k->id)
            .Field("name", records.Name(*k))
            .Field("path", records.Name(*c) + u"/" + records.Name(*k))
            .Field("type", k->type)
            .Field("icon", k->icon)
            .Flag("dataEncrypted", k->flag != 0)
            .EndObject();
        // Drained after each card, so that the JSON of a large wallet leaves in pieces and does
        // not pile up in memory until the end.
        j.Drain(ctx.out, kOutputPiece);
      }
      j.EndArray().EndObject();
    }
    j.EndArray().EndObject();
    j.Drain(ctx.out);
    ctx.out << "\n";
    return ListingResult(ctx, &doc);
  }
  // One buffer written in large pieces, each type's name made once: a large
  // wallet's listing costs about what reading the wallet does.
  std::string text;
  // Many cards share few types, so each name is resolved and made printable once. References to
  // elements of an unordered_map survive later insertions, which lets typeName return one.
  std::unordered_map<uint32_t, std::string> typeNames;
  auto typeName = [&](uint32_t key) -> const std::string& {
    auto it = typeNames.find(key);
    if (it == typeNames.end()) it = typeNames.emplace(key, PrintableText(TypeName(key))).first;
    return it->second;
  };
  auto number = [&](uint32_t n) {
    // The largest 32-bit number, 4294967295, has ten digits, so the buffer always suffices and the
    // conversion result needs no error check.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    text.append(digits, end);
  };
  // Does nothing until the text has reached atLeast bytes, then writes all of it. With
  // kOutputPiece it runs after each card, so a piece ends on a whole line and may be slightly over
  // the size. With 0 it writes whatever is left.
  auto flush = [&](size_t atLeast) {
    if (text.size() < atLeast) return;
    ctx.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  };
  // A protected category 3 with a card 7 comes out as "3  Bank  (protected)" and below it,
  // indented, "  7  Visa  [" with the type's name and "]".
  for (const ListedRecord* c : cats) {
    number(c->id);
    text += "  ";
    AppendPrintableText(&text, records.NameView(*c));
    text += c->flag ? "  (protected)\n" : "\n";
    for (const ListedRecord* k : cards[c->id]) {
      text += "  ";
      number(k->id);
      text += "  ";
      AppendPrintableText(&text, records.NameView(*k));
      text += "  [";
      text += typeName(k->type);
      text += "]\n";
      flush(kOutputPiece);
    }
  }
  flush(0);
  return ListingResult(ctx, &doc);
}

// The name, type and icon are all settled before the wallet is opened, so a wrong option never
// touches the file.
int CmdAddCategory(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  std::u16string name;
  if (!ctx.args.Has("--name")) return Fail(ctx, "add-category needs --name", kExitUsage);
  if (!NameArg(ctx, &name)) return 1;
  CardTypeView view;
  if (const std::string* t = ctx.args.Value("--type")) {
    if (!TypeArg(ctx, *t, &view)) return 1;
  } else if (!ResolveCardType(kDefaultCategoryType, &view)) {
    return Fail(ctx, "unknown card type " + std::to_string(kDefaultCategoryType));
  }
  const uint32_t type = view.key;
  // The type's own icon stands unless --icon replaces it. Only a number from the command line goes
  // through the range check.
  uint32_t icon = view.icon;
  if (const std::string* i = ctx.args.Value("--icon")) {
    if (!ArgNumber(ctx, *i, "the icon", &icon)) return 1;
    // The message spells out the upper bound that the test takes from kCustomCardIcon, so the two
    // have to be changed together.
    if (icon < 1 || icon > kCustomCardIcon) return Fail(ctx, "the icon must be 1 to 118", kExitUsage);
  }
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  uint32_t id = doc.AddCategory(name, type, ctx.args.Has("--protected") ? 1 : 0, icon);
  if (id == 0) return Fail(ctx, "cannot add the category");
  // Given only after the category has been stored, and only when the type has something to hide.
  if (!ctx.args.Has("--protected") && TypeHasHiddenFields(view)) WarnUnprotectedHiddenFields(ctx, view);
  ctx.out << id << "\n";
  return 0;
}

// The steps depend on each other: the category supplies the default type, and the type supplies
// the fields that the options name. The wallet is therefore opened before the field options can be
// checked.
int CmdAddCard(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  const std::string* catArg = ctx.args.Value("--category");
  if (catArg == nullptr) return Fail(ctx, "add-card needs --category", kExitUsage);
  if (!ctx.args.Has("--name")) return Fail(ctx, "add-card needs --name", kExitUsage);
  std::u16string name;
  if (!NameArg(ctx, &name)) return 1;
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  CategoryRecord cat;
  if (!CategoryArg(ctx, &doc, *catArg, &cat)) return 1;
  const uint32_t catId = cat.id;
  CardTypeView view;
  if (const std::string* t = ctx.args.Value("--type")) {
    if (!TypeArg(ctx, *t, &view)) return 1;
  } else if (!ResolveCardType(cat.defaultCardType, &view)) {
    return Fail(ctx, "unknown card type " + std::to_string(cat.defaultCardType) + "; give one with --type");
  }
  const uint32_t type = view.key;
  std::vector<std::pair<uint32_t, std::u16string>> sets;
  // Comes before the password, so a mistyped field name fails without asking for it. It also means
  // that --ask prompts come before the key is asked for, while CmdEditCard needs the key first to
  // read the stored card.
  if (!FieldSets(ctx, &view, cat.protectedFlag != 0, &sets)) return 1;
  bool notesGiven;
  std::u16string notes;
  if (!NotesArg(ctx, &notesGiven, &notes)) return 1;
  // A new card in a protected category is stored encrypted, so the key is needed although there is
  // nothing to read yet.
  if (cat.protectedFlag != 0 && !RequireKey(ctx, &doc)) return 1;

  CardDefaults defaults;
  // Only the card defaults are wanted from the settings, and the new record starts from them.
  // Category, type, icon and name are then filled in over them.
  if (doc.GetSettings(nullptr, &defaults, nullptr) != 1) return Fail(ctx, "cannot read the wallet header");
  CardRecord card = NewCardRecord(defaults);
  card.categoryId = catId;
  card.cardTypeKey = type;
  card.icon = view.icon;
  SetFixedText(card.name, name);
  // The order in which items are added does not matter, because SaveItems gets the type and joins
  // them in its order.
  std::vector<CardItem> items;
  for (const auto& s : sets) SetItemText(&items, s.first, s.second);
  if (notesGiven) SetItemText(&items, ITEM_NOTES, notes);
  uint32_t id;
  if (!SaveItems(ctx, &doc, &card, items, &view, &id)) return 1;
  ctx.out << id << "\n";
  return 0;
}

int CmdShow(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  WalletDocument doc;
  if (!OpenToList(ctx, ctx.args.positional[0], &doc)) return 1;
  CardRecord card;
  // The lookup walks only as far as the card. A card not found may lie past
  // a damaged place (CardArg says so); a card read whole needs no word.
  if (!CardArg(ctx, &doc, ctx.args.positional[1], &card)) return 1;
  // Leaves before the whole card is read. ShowField does its own reading, and the --json and
  // --reveal handling below does not apply on this path.
  if (ctx.args.Has("--field")) return ShowField(ctx, &doc, card);
  const uint32_t id = card.id;
  std::vector<CardItem> items;
  if (!ReadWholeCard(ctx, &doc, id, &card, &items)) return 1;
  bool reveal = ctx.args.Has("--reveal");
  CardTypeView view;
  // An unknown type is no error here: the card is still shown, with item keys in place of labels.
  bool known = ResolveCardType(card.cardTypeKey, &view);
  const CardItem* notesItem = FindItem(items, ITEM_NOTES);
  std::u16string notes = notesItem ? ItemText(*notesItem) : u"";

  // The fields to show: the type's, or, for a type nobody knows, the text
  // items as they are, masked because nothing says which are secret.
  struct Shown {
    uint32_t key;
    std::u16string label;
    FieldKind kind;
    bool hidden;
    std::u16string value;
  };
  std::vector<Shown> shown;
  if (known) {
    for (const CardTypeFieldView& f : view.fields) {
      const CardItem* item = FindItem(items, f.key);
      // Fields of one key show one value: masked when any of them is hidden.
      bool hidden = false;
      // If two fields share a key and just one is hidden, both are masked. Otherwise the plain one
      // would print the secret of the other.
      for (const CardTypeFieldView& g : view.fields) hidden = hidden || (g.key == f.key && g.hidden);
      shown.push_back({f.key, FieldLabel(f), f.kind, hidden, item ? ItemText(*item) : u""});
    }
  } else {
    for (const CardItem& item : items) {
      if (IsAttachmentKey(item.key)) continue;
      std::string k = std::to_string(item.key);
      // The key's decimal digits are ASCII, so widening them one by one gives correct UTF-16. The
      // hidden flag is set for each of these items, so --reveal is needed to see them.
      shown.push_back({item.key, std::u16string(k.begin(), k.end()), FieldKind::Default, true, ItemText(item)});
    }
  }

  CategoryRecord cat;
  // A card whose category cannot be read is still shown, with "?" for the category, which makes a
  // path such as "?/Visa".
  std::u16string catName = doc.GetCategory(card.categoryId, &cat) == 1 ? FixedText(cat.name) : u"?";
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginObject()
        .Field("id", card.id)
        .Field("name", FixedText(card.name))
        .Field("path", catName + u"/" + FixedText(card.name))
        .Field("category", card.categoryId)
        .Field("categoryName", catName)
        .Field("type", card.cardTypeKey)
        .Field("typeName", known ? TypeName(view) : u"Unknown custom card")
        .Field("icon", card.icon)
        .Key("fields")
        .BeginArray();
    for (const Shown& s : shown) {
      // A masked value is null, never a placeholder a script could take for the value.
      const bool masked = s.hidden && !reveal && !s.value.empty();
      // An empty hidden value has masked false and an empty string, so a script can tell "nothing
      // stored" from "not shown". With --reveal, hidden stays true while masked is false.
      j.BeginObject()
          .Field("key", s.key)
          .Field("label", s.label)
          .Field("kind", KindName(s.kind))
          .Flag("hidden", s.hidden)
          .Flag("masked", masked)
          .Key("value");
      if (masked) j.Null();
      else j.String(s.value);
      j.EndObject();
    }
    j.EndArray().Field("notes", notes);
    AttachmentsJson(card, items, &j);
    j.EndObject();
    ctx.out << j.str() << "\n";
    return ctx.damaged ? kExitFailed : kExitDone;
  }
  ctx.out << "Card: " << PrintableText(FixedText(card.name)) << " (" << card.id << ")\n";
  ctx.out << "Category: " << PrintableText(catName) << " (" << card.categoryId << ")\n";
  ctx.out << "Type: " << PrintableText(known ? TypeName(view) : u"Unknown custom card") << " ("
          << card.cardTypeKey << ")\n";
  for (const Shown& s : shown) {
    // The text form leaves empty fields out, while the JSON above lists them all. A masked line
    // here therefore tells that a value is stored.
    if (s.value.empty()) continue;
    PrintField(ctx, s.label, KindName(s.kind), s.hidden, s.value, reveal);
  }
  PrintAttachments(ctx, card, items);
  if (!notes.empty()) ctx.out << "Notes:\n" << PrintableText(notes, true) << "\n";
  return ctx.damaged ? kExitFailed : kExitDone;
}

// Reads the whole card, applies the options to its items and stores everything again, so items
// that no option names are carried over. Saving is the last step: an error in any option leaves
// the stored card as it was.
int CmdEditCard(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  std::u16string name;
  if (!NameArg(ctx, &name)) return 1;
  bool notesGiven;
  std::u16string notes;
  if (!NotesArg(ctx, &notesGiven, &notes)) return 1;
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  CardRecord card;
  if (!CardArg(ctx, &doc, ctx.args.positional[1], &card)) return 1;
  const uint32_t id = card.id;
  std::vector<CardItem> items;
  if (!ReadWholeCard(ctx, &doc, id, &card, &items)) return 1;
  CardTypeView view;
  bool known = ResolveCardType(card.cardTypeKey, &view);
  std::vector<std::pair<uint32_t, std::u16string>> sets;
  // Without a known type, any --set, --ask or --generate fails here, and only --name and --notes
  // can work. The protection state is that of the card's present category and decides on the
  // warning about clear text.
  if (!FieldSets(ctx, known ? &view : nullptr, doc.IsProtected(card.categoryId) != 0, &sets)) return 1;
  if (!name.empty()) SetFixedText(card.name, name);
  for (const auto& s : sets) SetItemText(&items, s.first, s.second);
  if (notesGiven) SetItemText(&items, ITEM_NOTES, notes);
  uint32_t saved;
  return SaveItems(ctx, &doc, &card, items, known ? &view : nullptr, &saved) ? 0 : 1;
}

int CmdRm(Context& ctx) {
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  CardRecord card;
  CategoryRecord cat;
  if (!CardOrCategoryArg(ctx, &doc, ctx.args.positional[1], &card, &cat)) return 1;
  // The argument may name a card or a category. A nonzero card id means that a card was found;
  // otherwise cat holds the match.
  if (card.id != 0) {
    // Changing a protected category's contents asks for the password, as
    // the program's screens do.
    if (CardNeedsKey(&doc, card) && !RequireKey(ctx, &doc)) return 1;
    if (doc.DeleteRecord(card.id, CARD_TAG) != 1) return Fail(ctx, "cannot remove card " + std::to_string(card.id));
    return 0;
  }
  const uint32_t id = cat.id;
  // An empty protected category goes without the password, since no card data is lost with it.
  if (cat.protectedFlag != 0 && doc.CountCards(id) != 0 && !RequireKey(ctx, &doc)) return 1;
  // Counted before the deletion to have something to compare with. DeleteCategory's result covers
  // the category and its cards: with 3 cards it must be 4. The category is also looked up again,
  // and finding it counts as failure.
  uint32_t cards = doc.CountCards(id);
  uint32_t removed = doc.DeleteCategory(id);
  if (removed != cards + 1 || doc.GetCategory(id, &cat) == 1)
    return Fail(ctx, "cannot remove category " + std::to_string(id) + " completely");
  return 0;
}

int CmdProtect(Context& ctx) {
  const std::string& state = ctx.args.positional[2];
  // Checked before the wallet is opened, so a wrong word costs neither a password prompt nor any
  // change.
  if (state != "on" && state != "off") return Fail(ctx, "protect takes on or off, not " + state, kExitUsage);
  uint32_t flag = state == "on" ? 1 : 0;
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  CategoryRecord cat;
  if (!CategoryArg(ctx, &doc, ctx.args.positional[1], &cat)) return 1;
  const uint32_t id = cat.id;
  // Converting the cards' data needs the key, both ways.
  if (!RequireKey(ctx, &doc)) return 1;
  // A changed state goes through UpdateCategory with the new flag. If the category already has the
  // wanted flag, SetProtection is called for its cards alone.
  if (cat.protectedFlag != flag) {
    cat.protectedFlag = flag;
    if (doc.UpdateCategory(cat) != 1) return Fail(ctx, "cannot update category " + std::to_string(id));
  } else if (doc.SetProtection(id, flag) != 1) {
    // The same state again finishes a conversion that stopped half-way.
    return Fail(ctx, "cannot convert the cards of category " + std::to_string(id));
  }
  // The cards are listed afresh after the conversion, and each one's own dataEncrypted flag must
  // equal the wanted 0 or 1. The first that differs ends the command with a failure. Running it
  // again then finds the category's flag already set and takes the SetProtection branch to convert
  // the rest.
  std::vector<CardRecord> cards;
  doc.ListCards(id, &cards);
  for (const CardRecord& c : cards) {
    if (c.dataEncrypted != flag)
      return Fail(ctx, "card " + std::to_string(c.id) + " could not be converted; run protect again");
  }
  return 0;
}

}  // namespace cli
}  // namespace sb
