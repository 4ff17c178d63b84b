// import: another password manager's export into the wallet, as one change.
#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/import.h"
#include "cli/text.h"
#include "store/card_types.h"
#include "store/file_io.h"

namespace sb {
namespace cli {

// Brings an export file into a wallet: the format is taken from --format or guessed from the start
// of the file, and the matching reader then feeds an ImportSink. The source is opened and
// identified before the wallet, so a wrong file is reported first. A dry run uses the same readers
// but gives the sink no wallet and asks for no key, while a real run wraps the reading in one
// change, so a failure part way stores nothing.
bool DetectImportFormat(File& file, ImportFormat* out, std::string* error) {
  char head[512];
  const int64_t n = ReadFully(file, 0, head, sizeof head);
  if (n < 0) return *error = "the file cannot be read", false;
  size_t i = 0;
  // The byte order mark is stepped over, so a file with the mark followed by "[" is judged by
  // head[3] and taken as JSON.
  if (n >= 3 && std::string(head, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < static_cast<size_t>(n) && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  if (i == static_cast<size_t>(n)) return *error = "the file is empty", false;
  if (head[i] == '<') {
    *out = ImportFormat::KeePassXml;
    return true;
  }
  if (head[i] == '{' || head[i] == '[') {
    *out = ImportFormat::BitwardenJson;
    return true;
  }
  // Anything that opens with neither markup nor JSON is treated as CSV, and its column names
  // decide between the two CSV kinds.
  std::vector<std::string> header;
  if (!ReadCsvHeader(file, &header, error)) return false;
  *out = IsKeePassXcCsvHeader(header) ? ImportFormat::KeePassXcCsv : ImportFormat::Csv;
  return true;
}

int CmdImport(Context& ctx) {
  const std::string& source = ctx.args.positional[1];
  ImportFormat format = ImportFormat::Csv;
  const std::string* formatArg = ctx.args.Value("--format");
  if (formatArg != nullptr && !ImportFormatByName(*formatArg, &format))
    return Fail(ctx, "unknown format " + *formatArg + " (keepassxc-csv, keepass-xml, bitwarden-json or csv)",
                kExitUsage);
  std::u16string category;
  if (const std::string* c = ctx.args.Value("--category")) {
    if (!ArgText(ctx, *c, "the category", &category)) return 1;
    if (category.empty()) return Fail(ctx, "the category name is empty");
  }
  std::u16string path;
  if (!ArgText(ctx, source, "the file path", &path)) return 1;
  std::unique_ptr<File> file = HostFileSystem().Open(path, OpenMode::kReadShared);
  if (!file) return Fail(ctx, OpenFailure(source));
  std::string error;
  if (formatArg == nullptr && !DetectImportFormat(*file, &format, &error)) return Fail(ctx, source + ": " + error);

  const bool dryRun = ctx.args.Has("--dry-run");
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc, dryRun)) return 1;
  // This has to wait until the wallet is open, because the document does the comparing.
  if (doc.IsWalletOrJournal(path)) return Fail(ctx, source + " is the wallet itself");
  // Imported cards go into protected categories: they need the key.
  if (!dryRun && !RequireKey(ctx, &doc)) return 1;

  ImportSink sink(dryRun ? nullptr : &doc, category);
  auto read = [&]() {
    switch (format) {
      case ImportFormat::KeePassXcCsv: return ReadCsvImport(*file, true, sink, &error);
      case ImportFormat::Csv: return ReadCsvImport(*file, false, sink, &error);
      case ImportFormat::KeePassXml: return ReadKeePassXml(*file, sink, &error);
      case ImportFormat::BitwardenJson: return ReadBitwardenJson(*file, sink, &error);
    }
    return false;
  };
  const bool ok = dryRun ? read() : doc.RunAsOneChange(read);
  if (!ok) {
    // The failure may come from storing rather than reading, and then no reader has set a message.
    if (error.empty()) error = "the cards could not be stored";
    return Fail(ctx, source + ": " + error + "; nothing was imported");
  }
  ctx.out << sink.Report(dryRun);
  return 0;
}

}  // namespace cli
}  // namespace sb
