// forms, recover (and, on the clipboard block and export text, copy-card,
// paste-card and export).
#include <ostream>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/custom_forms.h"
#include "store/recovery.h"

namespace sb {
namespace cli {

int CmdForms(Context& ctx) {
  const std::string& path = ctx.args.positional[0];
  std::u16string wpath;
  if (!ArgText(ctx, path, "the forms file path", &wpath)) return 1;
  UnloadCustomForms();
  FormsLoadStatus status;
  if (LoadCustomForms(wpath, &status) != 1) return Fail(ctx, path + ": " + Utf16ToUtf8(DescribeFormsStatus(status)));
  uint32_t count = CustomFormCount();
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginArray();
    for (uint32_t i = 0; i < count; ++i) {
      const CustomCardType* f = CustomFormByIndex(i);
      j.BeginObject()
          .Field("key", f->key)
          .Field("name", FixedText(f->name))
          .Field("headline", f->headlineCount)
          .Field("icon", f->icon)
          .Key("fields")
          .BeginArray();
      for (uint32_t k = 0; k < f->fieldCount && k < kMaxCardFields; ++k) {
        const CustomCardTypeField& fld = f->fields[k];
        j.BeginObject()
            .Field("key", fld.key)
            .Field("kind", fld.kind)
            .Flag("hidden", fld.hidden != 0)
            .Field("label", FixedText(fld.label))
            .EndObject();
      }
      j.EndArray().EndObject();
    }
    j.EndArray();
    ctx.out << j.str() << "\n";
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const CustomCardType* f = CustomFormByIndex(i);
    ctx.out << f->key << "  " << PrintableText(FixedText(f->name)) << "  (" << f->fieldCount << " fields, headline "
            << f->headlineCount << ")\n";
    for (uint32_t k = 0; k < f->fieldCount && k < kMaxCardFields; ++k) {
      const CustomCardTypeField& fld = f->fields[k];
      ctx.out << "  " << fld.key << "  " << PrintableText(FixedText(fld.label)) << " ["
              << KindName(static_cast<FieldKind>(fld.kind)) << (fld.hidden ? ", hidden" : "") << "]\n";
    }
  }
  return 0;
}

int CmdRecover(Context& ctx) {
  const std::string& path = ctx.args.positional[0];
  std::u16string wpath;
  if (!ArgText(ctx, path, "the wallet path", &wpath)) return 1;
  RecoveryResult r = RunRecovery(wpath);
  switch (r.status) {
    case RecoveryStatus::Done:
      break;
    case RecoveryStatus::SourceFailed:
      return Fail(ctx, "cannot open " + path);
    case RecoveryStatus::DestinationFailed:
      return Fail(ctx, "cannot create the recovery copy " + Utf16ToUtf8(r.destination));
    case RecoveryStatus::HeaderFailed:
      return Fail(ctx, path + " is shorter than a wallet header; nothing to recover");
    case RecoveryStatus::ReadFailed:
      return Fail(ctx, "reading " + path + " failed; no copy was made");
    case RecoveryStatus::WriteFailed:
      return Fail(ctx, "writing the recovery copy failed; no copy was made");
  }
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginObject()
        .Field("destination", r.destination)
        .Field("categories", r.categories)
        .Field("cards", r.cards)
        .Field("damaged", r.damaged)
        .EndObject();
    ctx.out << j.str() << "\n";
    return 0;
  }
  ctx.out << "Recovery copy: " << PrintableText(r.destination) << "\n"
          << "Categories: " << r.categories << "\nCards: " << r.cards << "\nDamaged places: " << r.damaged << "\n";
  return 0;
}

int CmdExport(Context& ctx) { return Fail(ctx, "export is not available in this build"); }
int CmdCopyCard(Context& ctx) { return Fail(ctx, "copy-card is not available in this build"); }
int CmdPasteCard(Context& ctx) { return Fail(ctx, "paste-card is not available in this build"); }

}  // namespace cli
}  // namespace sb
