// forms, recover (and, on the clipboard block and export text, copy-card,
// paste-card and export).
#include <ostream>

#include "cli/commands.h"
#include "cli/export_formats.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/card_clipboard.h"
#include "store/export_text.h"
#include "store/file_io.h"
#include "store/custom_forms.h"
#include "store/recovery.h"

namespace sb {
namespace cli {

// These commands list a forms file, copy a damaged wallet into a recovered one, write a wallet out
// as readable text, and move single cards through clipboard-block files. Each does its work
// through the store's functions and mainly turns their status values into messages and an exit
// code. Export and copy-card share one order: open the wallet, check the destination with Output,
// get the key if protected data is involved, and only then begin, write and finish the output.
// Results go to standard output or the named file, while notes and warnings go to the error
// stream, so the results stay readable by other programs.
int CmdForms(Context& ctx) {
  const std::string& path = ctx.args.positional[0];
  std::u16string wpath;
  if (!ArgText(ctx, path, "the forms file path", &wpath)) return 1;
  // Forms loaded earlier are dropped first, so the count and the indexes below cover this file's
  // forms alone.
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
      // The second bound keeps the index under kMaxCardFields whatever field count the form
      // carries.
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

// RunRecovery does the whole job before anything is printed. The switch lets only Done through;
// the other listed statuses end in a message that says which stage failed. A SourceFailed result
// is split by the journal outcome, because a damaged journal stops recovery even where the wallet
// file itself could be opened.
int CmdRecover(Context& ctx) {
  const std::string& path = ctx.args.positional[0];
  std::u16string wpath;
  if (!ArgText(ctx, path, "the wallet path", &wpath)) return 1;
  RecoveryResult r = RunRecovery(wpath);
  switch (r.status) {
    case RecoveryStatus::Done:
      break;
    case RecoveryStatus::SourceFailed:
      if (r.journal == JournalOutcome::Damaged)
        return Fail(ctx, "cannot recover " + path + ": the record of an unfinished change beside it is damaged");
      return Fail(ctx, OpenFailure(path));
    case RecoveryStatus::DestinationFailed:
      return Fail(ctx, "cannot create the recovery copy " + Utf16ToUtf8(r.destination) +
                           " (a file of that name exists, or the folder cannot be written)");
    case RecoveryStatus::HeaderFailed:
      return Fail(ctx, path + " is shorter than a wallet header; nothing to recover");
    case RecoveryStatus::ReadFailed:
      return Fail(ctx, "reading " + path + " failed; no copy was made");
    case RecoveryStatus::WriteFailed:
      return Fail(ctx, "writing the recovery copy failed; no copy was made");
  }
  // Both notes go to the error stream before the --json branch, so they appear in either mode
  // without breaking the JSON.
  if (r.journal == JournalOutcome::RolledBack)
    ctx.err << "safebinder-cli: an interrupted change to the wallet was undone in the copy; the wallet itself was not changed\n";
  if (r.passwordCheckLost)
    ctx.err << "safebinder-cli: warning: the header's salt and password check are lost and cannot be made again: no "
               "password unlocks the copy, so its protected cards cannot be read (the others can)\n";
  // Both output forms walk this one table, so a new repair flag needs a single entry here to be
  // named in the JSON and in the text.
  static const struct {
    uint32_t flag;
    const char* name;
  } kRepairs[] = {{kRepairedBanner, "banner"},
                  {kRepairedSignatures, "signatures"},
                  {kRepairedPasswordFlag, "password flag"},
                  {kRepairedIdCounter, "id counter"}};
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginObject()
        .Field("destination", r.destination)
        .Field("categories", r.categories)
        .Field("cards", r.cards)
        .Field("damaged", r.damaged)
        .Key("headerRepaired")
        .BeginArray();
    for (const auto& k : kRepairs) {
      if (r.headerRepairs & k.flag) j.String(std::string(k.name));
    }
    j.EndArray().Flag("passwordCheckLost", r.passwordCheckLost).EndObject();
    ctx.out << j.str() << "\n";
    return 0;
  }
  // With the banner and id counter flags set this becomes "mended: banner, id counter"; a lost
  // password check then adds "; salt and password check lost". If it stays empty, the header is
  // reported as sound.
  std::string header;
  for (const auto& k : kRepairs) {
    if (r.headerRepairs & k.flag) header += (header.empty() ? "mended: " : ", ") + std::string(k.name);
  }
  if (r.passwordCheckLost) header += header.empty() ? "salt and password check lost" : "; salt and password check lost";
  ctx.out << "Recovery copy: " << PrintableText(r.destination) << "\n"
          << "Header: " << (header.empty() ? "sound" : header) << "\n"
          << "Categories: " << r.categories << "\nCards: " << r.cards << "\nDamaged places: " << r.damaged << "\n";
  return 0;
}

// The output is checked before the key is asked for and begun only after it, so a bad destination
// or a missing key ends the command before any export text is written. Text has its own exporter;
// the other formats share ExportWalletAs.
int CmdExport(Context& ctx) {
  if (!LoadFormsOption(ctx)) return 1;
  ExportFormat format = ExportFormat::Text;
  if (const std::string* f = ctx.args.Value("--format")) {
    if (!ExportFormatByName(*f, &format))
      return Fail(ctx, "unknown format " + *f + " (text, csv, json or keepass-xml)", kExitUsage);
  }
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc, true)) return 1;
  Output out;
  if (!out.Check(ctx, ctx.args.positional[1], doc)) return 1;
  // Every card is written out readable, so protected ones need the key. One
  // walk that stops at the first such record; nothing is kept.
  bool needsKey = false;
  doc.VisitRecords([&](const StreamRecord& r) {
    // Plain assignment is enough although each record overwrites the last answer: the walk ends at
    // the first true, so that value is the one left standing.
    needsKey = r.isCard ? r.card.dataEncrypted != 0 : r.category.protectedFlag != 0;
    return !needsKey;
  });
  if (needsKey && !RequireKey(ctx, &doc)) return 1;
  if (!out.Begin(ctx)) return 1;
  // The exporters hand over their text piece by piece through this sink, and its result tells them
  // whether the write worked.
  const ExportSink sink = [&out](const uint8_t* p, size_t n) { return out.Write(p, n); };
  const ExportStatus status =
      format == ExportFormat::Text ? ExportWalletTextTo(doc, sink) : ExportWalletAs(doc, format, sink);
  switch (status) {
    case ExportStatus::Done:
      break;
    case ExportStatus::NoCategories:
      return Fail(ctx, "the wallet has no categories; nothing was exported");
    case ExportStatus::CannotReplace:
    case ExportStatus::CannotCreate:
      return Fail(ctx, "cannot write " + out.Name());
    case ExportStatus::KeyRequired:
      return Fail(ctx, "the wallet's key is needed to export protected cards");
    case ExportStatus::NoMemory:
      return Fail(ctx, "out of memory");
    case ExportStatus::NotOpen:
      return Fail(ctx, "a card of the wallet cannot be read (safebinder-cli check WALLET tells more)");
  }
  // The note below is printed only once Finish has succeeded, so it never speaks of a file that
  // was not completed.
  if (!out.Finish(ctx)) return 1;
  ctx.err << "safebinder-cli: note: " << out.Name() << " is not encrypted: it holds every card in plain text\n";
  return ListingResult(ctx, &doc);
}

// Writes one card as a clipboard block, the form paste-card reads back. Whether the card needs the
// key is kept in a variable, since it decides both the key request and the closing note.
int CmdCopyCard(Context& ctx) {
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc, true)) return 1;
  CardRecord card;
  if (!CardArg(ctx, &doc, ctx.args.positional[1], &card)) return 1;
  const uint32_t id = card.id;
  Output out;
  if (!out.Check(ctx, ctx.args.positional[2], doc)) return 1;
  bool secret = CardNeedsKey(&doc, card);
  if (secret && !RequireKey(ctx, &doc)) return 1;
  SecureBytes block;
  // The block is built in memory before the output is begun, so a card that cannot be read leaves
  // no half-written file.
  if (EncodeClipboardBlock(doc, id, &block) != 1) return Fail(ctx, "cannot read card " + std::to_string(id));
  if (!out.Begin(ctx)) return 1;
  out.Write(block.data(), block.size());
  if (!out.Finish(ctx)) return 1;
  if (secret)
    ctx.err << "safebinder-cli: note: " << out.Name() << " holds the card's data unencrypted, as the clipboard does\n";
  return 0;
}

// Reads and checks the card file completely before opening the wallet, so a wrong file is reported
// without the wallet being touched. On success the new card's id is the only thing on standard
// output, ready for a script to use.
int CmdPasteCard(Context& ctx) {
  std::u16string in;
  if (!ArgText(ctx, ctx.args.positional[2], "the card file path", &in)) return 1;
  SecureBytes block;
  {
    std::unique_ptr<File> f = HostFileSystem().Open(in, OpenMode::kReadShared);
    if (!f) return Fail(ctx, "cannot open " + ctx.args.positional[2]);
    int64_t size = f->Size();
    // A card is at most a record, 50 values, notes, a picture and a sound.
    constexpr int64_t kMaxBlock = 256ll << 20;
    if (size < 0) return Fail(ctx, "cannot read " + ctx.args.positional[2]);
    // The limit is 268435456 bytes and is tested before the resize, so a huge file cannot force a
    // huge allocation.
    if (size > kMaxBlock) return Fail(ctx, ctx.args.positional[2] + " is too large for a card");
    block.resize(static_cast<size_t>(size));
    // A short read counts as a failure. An empty file skips the read and is left to the decoder to
    // judge.
    if (size > 0 && f->ReadAt(0, block.data(), block.size()) != size)
      return Fail(ctx, "cannot read " + ctx.args.positional[2]);
  }
  CardRecord record;
  SecureBytes data;
  // This decoding serves to give an exact message for each kind of bad block; PasteClipboardBlock
  // below is given the raw block again, not the decoded parts.
  switch (DecodeClipboardBlock(block.data(), block.size(), &record, &data)) {
    case BlockStatus::Ok:
      break;
    case BlockStatus::TooShort:
      return Fail(ctx, ctx.args.positional[2] + " is not a card: shorter than a card record");
    case BlockStatus::NotACard:
      return Fail(ctx, ctx.args.positional[2] + " is not a card: no card tag");
    case BlockStatus::DataPastEnd:
      return Fail(ctx, ctx.args.positional[2] + " is not a card: its data runs past the end");
  }
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  CategoryRecord cat;
  if (!CategoryArg(ctx, &doc, ctx.args.positional[1], &cat)) return 1;
  const uint32_t catId = cat.id;
  // The key is needed only when the target category is protected, as the card's data must then be
  // stored encrypted.
  if (cat.protectedFlag != 0 && !RequireKey(ctx, &doc)) return 1;
  PastedCard pasted;
  uint32_t id = PasteClipboardBlock(doc, catId, block.data(), block.size(), &pasted);
  if (id == 0) return Fail(ctx, "cannot store the card");
  ctx.out << id << "\n";
  return 0;
}

}  // namespace cli
}  // namespace sb
