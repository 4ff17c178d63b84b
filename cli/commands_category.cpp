// edit-category: renames a category and changes its icon, its default card
// type or its protection (which converts its cards' data, as protect does).
#include <ostream>

#include "cli/commands.h"
#include "cli/names.h"
#include "cli/text.h"

namespace sb {
namespace cli {

// The options are parsed and checked before the wallet is opened; then the category record is
// changed in memory and handed to UpdateCategory in one call. Afterwards the category's cards are
// listed again, to confirm that the encryption state of each one matches the category's flag. The
// two helpers serve the closing warning: one looks for a hidden field in a card type, the other
// writes the warning to the error stream.
bool TypeHasHiddenFields(const CardTypeView& type) {
  for (const CardTypeFieldView& f : type.fields) {
    if (f.hidden) return true;
  }
  return false;
}

void WarnUnprotectedHiddenFields(Context& ctx, const CardTypeView& type) {
  ctx.err << "safebinder-cli: warning: the category is not protected, so the hidden values of its "
          << PrintableText(TypeName(type))
          << " cards are stored in the clear and anyone with the file can read them without the password; "
             "give --protected to encrypt them\n";
}

int CmdEditCategory(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  const bool protect = ctx.args.Has("--protected");
  const bool unprotect = ctx.args.Has("--unprotected");
  if (protect && unprotect) return Fail(ctx, "--protected and --unprotected exclude each other", kExitUsage);
  if (!ctx.args.Has("--name") && !ctx.args.Has("--icon") && !ctx.args.Has("--type") && !protect && !unprotect)
    return Fail(ctx, "nothing to change (try edit-category --help)", kExitUsage);
  std::u16string name;
  if (const std::string* v = ctx.args.Value("--name")) {
    if (!ArgText(ctx, *v, "the name", &name)) return 1;
    if (name.empty()) return Fail(ctx, "the name must not be empty", kExitUsage);
    // The size counts UTF-16 units, so a character outside the basic plane uses two of the 63.
    if (name.size() > 63) return Fail(ctx, "the name is longer than 63 characters", kExitUsage);
  }
  uint32_t icon = 0;
  if (const std::string* v = ctx.args.Value("--icon")) {
    if (!ArgNumber(ctx, *v, "the icon", &icon)) return 1;
    if (icon < 1 || icon > kCustomCardIcon) return Fail(ctx, "the icon must be 1 to 118", kExitUsage);
  }
  CardTypeView type;
  const std::string* typeArg = ctx.args.Value("--type");
  if (typeArg != nullptr && !TypeArg(ctx, *typeArg, &type)) return 1;

  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  CategoryRecord cat;
  if (!CategoryArg(ctx, &doc, ctx.args.positional[1], &cat)) return 1;
  // With neither option the stored flag is kept, so a plain rename never reaches the key check
  // below.
  const uint32_t flag = protect ? 1 : unprotect ? 0 : cat.protectedFlag;
  // Converting the cards' data needs the key, both ways.
  if (flag != cat.protectedFlag && !RequireKey(ctx, &doc)) return 1;
  // An empty name and icon 0 can stand for "not given" because both are refused above when given.
  if (!name.empty()) SetFixedText(cat.name, name);
  if (icon != 0) cat.icon = icon;
  if (typeArg != nullptr) cat.defaultCardType = type.key;
  cat.protectedFlag = flag;
  if (doc.UpdateCategory(cat) != 1) return Fail(ctx, "cannot update category " + std::to_string(cat.id));
  std::vector<CardRecord> cards;
  doc.ListCards(cat.id, &cards);
  for (const CardRecord& c : cards) {
    if (c.dataEncrypted != flag)
      return Fail(ctx, "card " + std::to_string(c.id) + " could not be converted; run edit-category again");
  }
  CardTypeView now;
  // The type comes from the record, so --unprotected without --type is judged by the default type
  // the category already had.
  if (flag == 0 && (typeArg != nullptr || unprotect) && ResolveCardType(cat.defaultCardType, &now) &&
      TypeHasHiddenFields(now))
    WarnUnprotectedHiddenFields(ctx, now);
  return 0;
}

}  // namespace cli
}  // namespace sb
