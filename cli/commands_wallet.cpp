// create, info, passwd.
#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/file_io.h"
#include "store/journal.h"

namespace sb {
namespace cli {
namespace {

// Pads to fixed widths, as in 2024-03-05T07:08:09Z. The Z is literal text; no time zone conversion
// happens here.
std::string TimeText(const SystemTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

// Six digits at least, in the 0xBBGGRR order that set's colour options take: 255 becomes 0x0000FF,
// pure red.
std::string Colour(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(c));
  return buf;
}

const char* YesNo(uint32_t v) { return v ? "yes" : "no"; }

}  // namespace

// The path is checked before the password is asked for, so a name that can't be used costs no
// typing. The wallet is then built under a temporary name and renamed as the last step that can
// fail.
int CmdCreate(Context& ctx) {
  const std::string& path = ctx.args.positional[0];
  std::u16string wpath;
  if (!ArgText(ctx, path, "the wallet path", &wpath)) return 1;
  // Never turn an existing file into a new wallet.
  FileSystem& fs = HostFileSystem();
  if (fs.Exists(wpath)) return Fail(ctx, path + " already exists");
  if (!JournalNameFits(wpath)) return Fail(ctx, JournalNameProblem(path));
  Password password;
  std::string error;
  if (!ctx.passwords.New(&password, &error)) return Fail(ctx, error);
  // A weak password is still accepted; creation goes on after the warning.
  WarnIfWeak(ctx, password.text());
  // Made whole under a name of its own, then given its name in one step: a
  // creation cut short leaves no half-made file under the wallet's name.
  std::u16string temp;
  if (!CreateUniqueBeside(fs, wpath, u".new-", &temp)) return Fail(ctx, "cannot create " + path);
  WalletDocument doc;
  // Opening the temporary file with the new password is what writes the wallet. Any result but
  // Created counts as failure, even one that means an existing wallet was opened.
  OpenResult r = doc.Open(temp, password.text());
  // Closed before the result is looked at, so the file is no longer held open when it is removed
  // or renamed below.
  doc.Close();
  if (r != OpenResult::Created) {
    fs.Remove(temp);
    return Fail(ctx, "cannot create " + path + " (code " + std::to_string(static_cast<int>(r)) + ")");
  }
  // The name may have been taken since the first check, while the password was being typed. The
  // rename then fails, the temporary file is removed, and the second Exists call only picks the
  // message.
  if (!fs.RenameNew(temp, wpath)) {
    fs.Remove(temp);
    return Fail(ctx, fs.Exists(wpath) ? path + " already exists" : "cannot create " + path);
  }
  // Comes after the rename because it is the folder's new entry that has to reach the disk. Its
  // outcome doesn't change the exit status.
  fs.FlushFolder(wpath);
  return 0;
}

// Asks for no password: the settings, header fields and record counts are printed without a
// RequireKey call. The JSON form also carries passwordSet, lockedOut and lockoutStart, which the
// text form leaves out.
int CmdInfo(Context& ctx) {
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc, true)) return 1;
  SecuritySettings sec;
  CardDefaults defs;
  CustomFormsSettings forms;
  if (doc.GetSettings(&sec, &defs, &forms) != 1) return Fail(ctx, "cannot read the wallet header");
  // A reference into doc, so doc has to stay open until the output is written.
  const WalletHeader& h = doc.Header();
  uint32_t categories = 0, cards = 0;
  doc.CountRecords(&categories, &cards);
  // Read whether or not custom forms are on, since set --no-forms clears the switch and keeps the
  // name. The text can therefore say "Custom forms: no, " followed by a file name.
  std::u16string formsFile = FixedText(forms.formsFileName);
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginObject()
        .Field("idCounter", h.idCounter)
        .Field("lastChange", TimeText(h.lastChange).c_str())
        .Flag("passwordSet", h.passwordSet != 0)
        .Field("categories", categories)
        .Field("cards", cards)
        .Key("security")
        .BeginObject()
        .Flag("idleLockOn", sec.idleLockOn != 0)
        .Field("idleMinutes", sec.idleMinutes)
        .Flag("exitOnIdle", sec.exitOnIdle != 0)
        .Flag("lockoutOn", sec.lockoutOn != 0)
        .Field("maxFailedAttempts", sec.maxFailedAttempts)
        .Field("lockoutMinutes", sec.lockoutMinutes)
        .Flag("passwordAtOpen", sec.passwordAtOpen != 0)
        .Flag("lockedOut", sec.lockedOut != 0)
        .Field("lockoutStart", TimeText(sec.lockoutStart).c_str())
        .EndObject()
        .Key("cardDefaults")
        .BeginObject()
        .Field("textSizeIndex", defs.textSizeIndex)
        .Field("cardTextColour", defs.cardTextColour)
        .Field("notesTextColour", defs.notesTextColour)
        .Field("cardBackColour", defs.cardBackColour)
        .Field("notesBackColour", defs.notesBackColour)
        .Field("layoutStyle", defs.layoutStyle)
        .EndObject()
        .Key("customForms")
        .BeginObject()
        .Flag("useCustomForms", forms.useCustomForms != 0)
        .Field("formsFileName", formsFile)
        .EndObject()
        .EndObject();
    // Colours are plain decimal numbers in this form: what the text shows as 0x0000FF is 255 here.
    ctx.out << j.str() << "\n";
    // Called after the output is written, so what was listed is already printed when the status is
    // decided.
    return ListingResult(ctx, &doc);
  }
  std::ostream& o = ctx.out;
  o << "Id counter: " << h.idCounter << "\n";
  o << "Last change: " << TimeText(h.lastChange) << "\n";
  o << "Categories: " << categories << "\n";
  o << "Cards: " << cards << "\n";
  o << "Security: idle lock " << YesNo(sec.idleLockOn) << " after " << sec.idleMinutes
    << " minutes, exit on idle " << YesNo(sec.exitOnIdle) << "; lockout " << YesNo(sec.lockoutOn)
    << " after " << sec.maxFailedAttempts << " wrong passwords for " << sec.lockoutMinutes
    << " minutes; password at open " << YesNo(sec.passwordAtOpen) << "\n";
  o << "Card defaults: text size " << defs.textSizeIndex << ", card text " << Colour(defs.cardTextColour)
    << " on " << Colour(defs.cardBackColour) << ", notes text " << Colour(defs.notesTextColour) << " on "
    << Colour(defs.notesBackColour) << ", layout " << defs.layoutStyle << "\n";
  o << "Custom forms: " << YesNo(forms.useCustomForms) << (formsFile.empty() ? "" : ", ")
    << PrintableText(formsFile) << "\n";
  return ListingResult(ctx, &doc);
}

// RequireKey has to run before SetPassword, as it fills ctx.current with the password that is
// passed on as the old one. Until SetPassword is called nothing is changed, so giving up at the
// new password prompt leaves the wallet as it was. On status 0 the shell forgets the password it
// kept and asks again.
int CmdPasswd(Context& ctx) {
  WalletDocument doc;
  if (!OpenExisting(ctx, ctx.args.positional[0], &doc)) return 1;
  if (!RequireKey(ctx, &doc)) return 1;
  Password fresh;
  std::string error;
  if (!ctx.passwords.New(&fresh, &error)) return Fail(ctx, error);
  WarnIfWeak(ctx, fresh.text());
  if (doc.SetPassword(fresh.text(), ctx.current.text()) != 1)
    return Fail(ctx, "the password could not be changed; the old password still opens the wallet");
  return 0;
}

}  // namespace cli
}  // namespace sb
