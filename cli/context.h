// What every subcommand works with: its parsed arguments, the streams, the
// password reader, and the helpers that open a wallet, make sure the
// document holds the key, and name card types and fields for output.
//
// Helpers that fail have already written the one-line message to standard
// error and recorded the exit status it stands for; the command then returns
// 1 and RunCli gives the recorded status (see ExitStatus).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/password.h"
#include "store/card_types.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sb {
namespace cli {

// The exit status of every command, the same for all of them so that scripts
// can tell a typing mistake from a missing card or a wrong password.
enum ExitStatus : int {
  kExitDone = 0,
  kExitFailed = 1,      // the command could not be carried out
  kExitUsage = 2,       // wrong usage: an unknown option, a bad value, an ambiguous name
  kExitNotFound = 3,    // no such card, category, field or type; a search with no match
  kExitDenied = 4,      // wrong password, or the wallet is locked out
};

struct Context {
  Context(const CliHost& h, std::istream& i, std::ostream& o, std::ostream& e, bool fromStdin)
      : host(h), in(i), out(o), err(e), passwords(h, i, fromStdin) {}

  const CliHost& host;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  PasswordReader passwords;
  ParsedArgs args;
  // The password that gave the document its key, kept for a password change.
  Password current;
  bool haveCurrent = false;
  // The status of the last failure written (see Fail).
  int failStatus = kExitFailed;
  // A damaged place ends the wallet's records before its file ends (told
  // on standard error once, by NoteDamage).
  bool damaged = false;
};

// Writes "safebinder-cli: <message>" to standard error and records `status`
// as the command's exit status; returns 1.
int Fail(Context& ctx, const std::string& message, int status = kExitFailed);

// UTF-8 argument to UTF-16; fails with a message naming `what`.
bool ArgText(Context& ctx, const std::string& arg, const char* what, std::u16string* out);
bool ArgNumber(Context& ctx, const std::string& arg, const char* what, uint32_t* out);

// Opens an existing wallet (never creates one): a missing, empty or short
// file is refused before the document touches it. When the wallet asks for
// its password at open, the password is read and checked here.
// With `readOnly`, nothing is written (the wallet is seen as the next open
// would leave it) and others may read it meanwhile, but no one may write.
bool OpenExisting(Context& ctx, const std::string& path, WalletDocument* doc, bool readOnly = false);
// The read-only open for a command that walks the stream itself (ls, show):
// it calls NoteDamage after its walk, which then walks no more than is left.
bool OpenToList(Context& ctx, const std::string& path, WalletDocument* doc);
// Whether a damaged place ends the wallet's records before the end of its
// file; the first time, says so on standard error (with check and recover)
// and sets ctx.damaged. For a read that walked the whole stream, or a lookup
// that found nothing.
bool NoteDamage(Context& ctx, WalletDocument* doc);
// What a command that shows the whole wallet returns once it has shown what
// it could: 1 (told on standard error) when a damaged place ended the
// stream, else 0.
inline int ListingResult(Context& ctx, WalletDocument* doc) { return NoteDamage(ctx, doc) ? kExitFailed : kExitDone; }
// Tells on standard error what the last open did with a journal beside the
// wallet (an interrupted change undone, a foreign journal kept aside).
void ReportJournal(Context& ctx, const WalletDocument& doc);
// "cannot open PATH" with the cause the host gave for the last failed open.
std::string OpenFailure(const std::string& path);
// Why a wallet whose journal's name would be too long cannot be changed.
std::string JournalNameProblem(const std::string& path);

// Makes sure the document holds the wallet's key: reads the password and
// checks it. A wrong password fails with "wrong password".
bool RequireKey(Context& ctx, WalletDocument* doc);

// Whether reading or changing this card needs the key.
bool CardNeedsKey(WalletDocument* doc, const CardRecord& card);

// Loads the custom forms named by --forms, if given (replacing any loaded
// ones). Fails with the reason the file could not be loaded.
bool LoadFormsOption(Context& ctx);

// Names for output: built-in texts from the string table, or the string
// number when the table lacks the text; custom texts as they are.
std::u16string TypeName(uint32_t key);  // "Unknown custom card" for an unknown key
std::u16string TypeName(const CardTypeView& type);
std::u16string FieldLabel(const CardTypeFieldView& field);
const char* KindName(FieldKind kind);

}  // namespace cli
}  // namespace sb
