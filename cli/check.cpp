// check: prints the store's wallet check. The file is only read (shared).
#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/text.h"
#include "store/file_io.h"
#include "store/journal.h"
#include "store/wallet_check.h"

namespace sb {
namespace cli {
namespace {

// Pads to eight digits and keeps the low 32 bits: 42 becomes 0x0000002A.
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::string N(uint64_t v) { return std::to_string(v); }

// Turns one problem into a line of text. What p.value means depends on the kind: the id counter, a
// flag, a record tag, a data length or a category id. For IdAboveCounter with isCard set, id 12
// and value 9, the line begins "card 12 has an id above the id counter 9".
std::string Describe(const WalletProblem& p) {
  const std::string what = p.isCard ? "card" : "category";
  const std::string card = "card " + N(p.id);
  switch (p.kind) {
    case WalletProblemKind::HeaderDamaged:
      return "the header's banner or signatures are damaged";
    case WalletProblemKind::NoPassword:
      return "the header says no password was set";
    case WalletProblemKind::IdZero:
      return what + " with id 0";
    case WalletProblemKind::IdUsedTwice:
      return "id " + N(p.id) + " is used twice";
    case WalletProblemKind::IdAboveCounter:
      return what + " " + N(p.id) + " has an id above the id counter " + N(p.value) + " (new records would reuse it)";
    case WalletProblemKind::BadProtectionFlag:
      return "category " + N(p.id) + " has a protection flag of " + N(p.value);
    case WalletProblemKind::UnknownTag:
      return "unknown record tag " + Hex(p.value) + " at offset " + N(p.offset) + "; the " + N(p.size) +
             " bytes from there are unreadable";
    case WalletProblemKind::NoCardType:
      return card + " has no card type";
    case WalletProblemKind::BadEncryptionFlag:
      return card + " has an encryption flag of " + N(p.value);
    case WalletProblemKind::DataPastEnd:
      return card + ": its data (" + N(p.value) + " bytes) runs past the end of the file";
    case WalletProblemKind::DamagedItems:
      return card + ": its data items are damaged";
    case WalletProblemKind::StrayBytes:
      return N(p.size) + " stray bytes at the end of the file (offset " + N(p.offset) + ")";
    case WalletProblemKind::MissingCategory:
      return card + " belongs to category " + N(p.value) + ", which does not exist";
  }
  // Reached only by a kind that has no case above.
  return "unknown problem";
}

}  // namespace

// Returns 0 only when the wallet could be read, has a header and shows no problems; the other
// paths end in status 1 or in Fail. The caller must have made sure that there is one positional
// argument, as it is read without a test.
int CmdCheck(Context& ctx) {
  const std::string& path = ctx.args.positional[0];
  std::u16string wpath;
  if (!ArgText(ctx, path, "the wallet path", &wpath)) return 1;
  // The wallet as the next open will see it; nothing is written.
  JournalOutcome journal = JournalOutcome::None;
  std::unique_ptr<File> file = OpenWalletView(HostFileSystem(), wpath, &journal);
  // Tested before the general open failure, so that the user hears about the damaged record and
  // not just that the file would not open.
  if (!file && journal == JournalOutcome::Damaged)
    return Fail(ctx, "cannot check " + path + ": the record of an unfinished change beside it is damaged");
  if (!file) return Fail(ctx, OpenFailure(path));
  // This outcome and the next are only notes: the check goes on with the view that was opened.
  if (journal == JournalOutcome::RolledBack)
    ctx.out << "an interrupted change was undone (in memory: the next open undoes it on file)\n";
  if (journal == JournalOutcome::KeptAside)
    ctx.out << "the record of an unfinished change beside the wallet does not belong to it; the next open keeps it aside\n";
  WalletCheckReport report;
  if (!CheckWallet(*file, &report)) return Fail(ctx, "cannot read " + path);
  // Comes before the problem list, since a file too short for a header is reported as no wallet at
  // all and not as a damaged one.
  if (!report.hasHeader) {
    ctx.out << "the file is " << report.fileSize << " bytes long, shorter than a wallet header\n";
    return Fail(ctx, path + " is not a wallet");
  }
  // Each problem gets its own line on the output; the failure message then carries only the count,
  // such as "is damaged: 2 problems".
  for (const WalletProblem& p : report.problems) ctx.out << Describe(p) << "\n";
  const size_t n = report.problems.size();
  if (n > 0) return Fail(ctx, path + " is damaged: " + N(n) + (n == 1 ? " problem" : " problems"));
  ctx.out << "sound: " << report.categories << (report.categories == 1 ? " category, " : " categories, ")
          << report.cards << (report.cards == 1 ? " card" : " cards");
  // This command asks for no password, so the summary says how many encrypted blocks had only
  // their length checked. "sound" does not vouch for their contents.
  if (report.lengthOnly > 0) ctx.out << " (" << report.lengthOnly << " encrypted data blocks checked for length only)";
  ctx.out << "\n";
  return 0;
}

}  // namespace cli
}  // namespace sb
