// search, set.
#include <ostream>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/card_search.h"

namespace sb {
namespace cli {
namespace {

constexpr size_t kMaxSearchChars = 63;  // the search dialog's limit
constexpr size_t kMaxFormsNameChars = 259;

// The program asks for the password before every search of a locked wallet;
// here it is asked only when the search could read protected data.
bool HasProtectedCategory(WalletDocument* doc) {
  std::vector<CategoryRecord> cats;
  doc->ListCategories(&cats);
  for (const CategoryRecord& c : cats) {
    if (c.protectedFlag != 0) return true;
  }
  return false;
}

bool OnOff(Context& ctx, const char* option, uint32_t* field) {
  const std::string* v = ctx.args.Value(option);
  if (v == nullptr) return true;
  if (*v == "on") {
    *field = 1;
  } else if (*v == "off") {
    *field = 0;
  } else {
    Fail(ctx, std::string(option) + " takes on or off: " + *v, kExitUsage);
    return false;
  }
  return true;
}

// A number from `low` to `high`. The Security page refuses a zero for its
// three numbers, and its fields hold at most 3 (minutes) or 2 (attempts)
// digits; the Display page's lists end at 4 and 3.
bool Ranged(Context& ctx, const char* option, uint32_t low, uint32_t high, uint32_t* field) {
  const std::string* v = ctx.args.Value(option);
  if (v == nullptr) return true;
  uint32_t n = 0;
  if (!ArgNumber(ctx, *v, option, &n)) return false;
  if (n < low || n > high) {
    Fail(ctx, std::string(option) + " must be from " + std::to_string(low) + " to " + std::to_string(high), kExitUsage);
    return false;
  }
  *field = n;
  return true;
}

// TEXT,BACK: two colours 0xBBGGRR (as info prints them) or decimal.
bool Colours(Context& ctx, const char* option, uint32_t* text, uint32_t* back) {
  const std::string* v = ctx.args.Value(option);
  if (v == nullptr) return true;
  const size_t comma = v->find(',');
  uint32_t t = 0, b = 0;
  if (comma == std::string::npos || !ParseU32(v->substr(0, comma), &t) || !ParseU32(v->substr(comma + 1), &b) ||
      t > 0xFFFFFF || b > 0xFFFFFF) {
    Fail(ctx, std::string(option) + " takes TEXT,BACK, two colours 0xBBGGRR: " + *v, kExitUsage);
    return false;
  }
  *text = t;
  *back = b;
  return true;
}

// The forms file is loaded from the program's folder by this name, so a
// name that would reach another folder is refused.
bool FormsName(Context& ctx, const std::string& arg, std::u16string* name) {
  if (!ArgText(ctx, arg, "the forms file name", name)) return false;
  bool plain = !name->empty() && *name != u"." && *name != u"..";
  for (char16_t c : *name) plain = plain && c >= 0x20 && c != u'\\' && c != u'/' && c != u':';
  if (!plain) {
    Fail(ctx, "--forms takes the name of a file in the program's folder, without a path: " + arg, kExitUsage);
    return false;
  }
  if (name->size() > kMaxFormsNameChars) {
    Fail(ctx, "the forms file name is longer than 259 characters", kExitUsage);
    return false;
  }
  return true;
}

std::u16string CategoryName(WalletDocument* doc, uint32_t id) {
  CategoryRecord c;
  return doc->GetCategory(id, &c) == 1 ? FixedText(c.name) : u"?";
}

}  // namespace

int CmdSearch(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  std::u16string text;
  if (!ArgText(ctx, ctx.args.positional[1], "the search text", &text)) return 1;
  if (text.size() > kMaxSearchChars) return Fail(ctx, "the search text is longer than 63 characters", kExitUsage);
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc, true)) return 1;
  if (HasProtectedCategory(&doc) && !RequireKey(ctx, &doc)) return 1;
  CardSearch search;
  const uint32_t n = search.SearchCards(text, doc);
  // No match is its own status, after the output (an empty list) is written.
  const int status = n == 0 ? Fail(ctx, "no card holds " + ctx.args.positional[1], kExitNotFound) : 0;
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginArray();
    for (uint32_t i = 0; i < n; ++i) {
      const SearchResult* r = search.ResultAt(i);
      j.BeginObject()
          .Field("id", r->cardId)
          .Field("category", r->categoryId)
          .Field("type", r->cardTypeKey)
          .Field("icon", r->icon)
          .Field("name", FixedText(r->name))
          .Field("path", CategoryName(&doc, r->categoryId) + u"/" + FixedText(r->name))
          .EndObject();
    }
    j.EndArray();
    ctx.out << j.str() << "\n";
    const int listed = ListingResult(ctx, &doc);
    return status != 0 ? status : listed;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const SearchResult* r = search.ResultAt(i);
    ctx.out << r->cardId << "  " << PrintableText(FixedText(r->name)) << " ("
            << PrintableText(TypeName(r->cardTypeKey)) << ")\n";
  }
  const int listed = ListingResult(ctx, &doc);
  return status != 0 ? status : listed;
}

int CmdSet(Context& ctx) {
  static const char* const kOptions[] = {
      "--idle-lock",   "--idle-minutes", "--exit-on-idle",  "--lockout",      "--max-failed",
      "--lockout-minutes", "--password-at-open", "--text-size", "--layout", "--card-colours",
      "--notes-colours", "--forms",      "--no-forms"};
  bool any = false;
  for (const char* o : kOptions) any = any || ctx.args.Has(o);
  if (!any) return Fail(ctx, "nothing to set (try set --help)", kExitUsage);
  if (ctx.args.Has("--forms") && ctx.args.Has("--no-forms")) return Fail(ctx, "--forms and --no-forms exclude each other", kExitUsage);

  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  // The options command asks for the password first, and so does this.
  if (!RequireKey(ctx, &doc)) return 1;
  SecuritySettings sec;
  CardDefaults defs;
  CustomFormsSettings forms;
  if (doc.GetSettings(&sec, &defs, &forms) != 1) return Fail(ctx, "cannot read the wallet header");

  uint32_t layout = defs.layoutStyle;
  if (!OnOff(ctx, "--idle-lock", &sec.idleLockOn) || !Ranged(ctx, "--idle-minutes", 1, 999, &sec.idleMinutes) ||
      !OnOff(ctx, "--exit-on-idle", &sec.exitOnIdle) || !OnOff(ctx, "--lockout", &sec.lockoutOn) ||
      !Ranged(ctx, "--max-failed", 1, 99, &sec.maxFailedAttempts) ||
      !Ranged(ctx, "--lockout-minutes", 1, 999, &sec.lockoutMinutes) ||
      !OnOff(ctx, "--password-at-open", &sec.passwordAtOpen) || !Ranged(ctx, "--text-size", 0, 4, &defs.textSizeIndex) ||
      !Ranged(ctx, "--layout", 0, 3, &layout) ||
      !Colours(ctx, "--card-colours", &defs.cardTextColour, &defs.cardBackColour) ||
      !Colours(ctx, "--notes-colours", &defs.notesTextColour, &defs.notesBackColour)) {
    return 1;
  }
  defs.layoutStyle = static_cast<uint16_t>(layout);
  if (const std::string* f = ctx.args.Value("--forms")) {
    std::u16string name;
    if (!FormsName(ctx, *f, &name)) return 1;
    SetFixedText(forms.formsFileName, name);
    forms.useCustomForms = 1;
  }
  if (ctx.args.Has("--no-forms")) forms.useCustomForms = 0;  // the name stays, as the page keeps it

  if (doc.PutSettings(&sec, &defs, &forms) != 1) return Fail(ctx, "cannot write the wallet header");
  return 0;
}

}  // namespace cli
}  // namespace sb
