// types, mv, and show's --field: the commands that let a person work by
// names (cli/names.h) without knowing a number.
#include <ostream>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/text.h"
#include "store/field_buffer.h"

namespace sb {
namespace cli {

int CmdTypes(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  const std::vector<CardTypeView> types = AllCardTypes();
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginArray();
    for (const CardTypeView& t : types) {
      j.BeginObject().Field("key", t.key).Field("name", TypeName(t)).Field("icon", t.icon).Key("fields").BeginArray();
      for (const CardTypeFieldView& f : t.fields) {
        j.BeginObject()
            .Field("key", f.key)
            .Field("label", FieldLabel(f))
            .Field("kind", static_cast<uint64_t>(f.kind))
            .Flag("hidden", f.hidden)
            .EndObject();
      }
      j.EndArray().EndObject();
    }
    j.EndArray();
    ctx.out << j.str() << "\n";
    return 0;
  }
  for (const CardTypeView& t : types) {
    ctx.out << t.key << "  " << PrintableText(TypeName(t)) << (t.custom ? "  (custom)" : "") << "\n";
    for (const CardTypeFieldView& f : t.fields) {
      ctx.out << "  " << f.key << "  " << PrintableText(FieldLabel(f)) << " [" << KindName(f.kind)
              << (f.hidden ? ", hidden" : "") << "]\n";
    }
  }
  return 0;
}

int ShowField(Context& ctx, WalletDocument* doc, const CardRecord& card) {
  if (ctx.args.Has("--json")) return Fail(ctx, "--field prints the value alone; leave out --json", kExitUsage);
  const std::string& arg = *ctx.args.Value("--field");
  uint32_t key;
  bool hidden;
  std::u16string label;
  CardTypeView view;
  if (ResolveCardType(card.cardTypeKey, &view)) {
    const CardTypeFieldView* field = nullptr;
    const Lookup l = LookUpField(view, arg, &field);
    if (!l.found()) return FailLookup(ctx, l);
    key = field->key;
    // Fields of one key show one value: masked when any of them is hidden.
    hidden = false;
    for (const CardTypeFieldView& g : view.fields) hidden = hidden || (g.key == key && g.hidden);
    label = FieldLabel(*field);
  } else {
    // Without its type only keys name fields, and nothing says which are secret.
    if (!ParseU32(arg, &key))
      return Fail(ctx, "card type " + std::to_string(card.cardTypeKey) +
                           " is unknown; load it with --forms FILE or give the field's key", kExitNotFound);
    hidden = true;
    Utf8ToUtf16(arg, &label);  // digits
  }
  // Refused before any password is asked for.
  if (hidden && !ctx.args.Has("--reveal"))
    return Fail(ctx, "field \"" + PrintableText(label) + "\" is hidden; add --reveal to print it", kExitUsage);
  if (CardNeedsKey(doc, card) && !RequireKey(ctx, doc)) return 1;
  SecureBytes data;
  uint32_t length = 0;
  if (doc->ReadCard(card.id, nullptr, &data, &length) != 1)
    return Fail(ctx, "cannot read card " + std::to_string(card.id));
  FieldBuffer items;
  items.AttachForReading(data.data(), length);
  ctx.out << PrintableText(items.TextOf(key)) << "\n";
  return 0;
}

int CmdMv(Context& ctx) {
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  CardRecord card;
  if (!CardArg(ctx, &doc, ctx.args.positional[1], &card)) return 1;
  CategoryRecord cat;
  if (!CategoryArg(ctx, &doc, ctx.args.positional[2], &cat)) return 1;
  if (card.categoryId == cat.id) return 0;
  // Taking a card out of a protected category or putting one in asks for
  // the password, as the program's cut and paste do.
  if ((CardNeedsKey(&doc, card) || cat.protectedFlag != 0) && !RequireKey(ctx, &doc)) return 1;
  if (doc.MoveCard(card.id, cat.id) != card.id)
    return Fail(ctx, "cannot move card " + std::to_string(card.id) +
                         "; nothing was changed (\"safebinder-cli check\" tells what is wrong with the wallet)");
  return 0;
}

}  // namespace cli
}  // namespace sb
