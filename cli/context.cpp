/*
 * Opens a wallet for a command, obtains its key from a password, counts wrong passwords towards
 * the lockout, and turns ids and error codes into text. OpenExisting and OpenToList share one path
 * that probes the file and then opens it; RequireKey takes over when the wallet wants a password.
 * The Context passed along carries the shared state: the error stream, the exit status set by
 * Fail, and the accepted password. The order matters: the lockout is looked at before a password
 * is read, and a wrong password is counted before it is reported.
 */
#include "cli/context.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "cli/text.h"
#include "res/res_text.h"
#include "store/bytes.h"
#include "store/custom_forms.h"
#include "store/file_io.h"
#include "store/journal.h"
#include "store/lockout.h"

namespace sb {
namespace cli {
namespace {

// Widening byte by byte is right here because to_string yields ASCII digits.
std::u16string NumberText(uint32_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// A null or empty text falls back to the digits of the id, so a gap in the table shows as a number
// and not as a blank: id 700 without a text gives "700".
std::u16string ResOrNumber(uint32_t id) {
  const char16_t* t = ResText(id);
  if (t == nullptr || *t == 0) return NumberText(id);
  return t;
}

}  // namespace

// Each call overwrites failStatus, so the last failure decides the exit status. The return value
// is 1 whatever the status, which lets a command end with "return Fail(...)".
int Fail(Context& ctx, const std::string& message, int status) {
  ctx.err << "safebinder-cli: " << message << "\n";
  ctx.failStatus = status;
  return 1;
}

bool ArgText(Context& ctx, const std::string& arg, const char* what, std::u16string* out) {
  if (!Utf8ToUtf16(arg, out)) {
    Fail(ctx, std::string(what) + " is not valid UTF-8", kExitUsage);
    return false;
  }
  return true;
}

bool ArgNumber(Context& ctx, const std::string& arg, const char* what, uint32_t* out) {
  if (!ParseU32(arg, out)) {
    Fail(ctx, std::string(what) + " must be a number: " + arg, kExitUsage);
    return false;
  }
  return true;
}

namespace {

std::string UtcText(const SystemTime& t) {
  // The usual text, such as "2031-05-04 06:07:08 UTC", takes 23 characters and a terminator;
  // snprintf cuts a longer one and does not run past the buffer.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u UTC", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

// Fails while the lockout runs, saying until when.
bool LockedOut(Context& ctx, const SecuritySettings& s) {
  SystemTime end;
  if (!LockoutRunning(s, NowUtc(), &end)) return false;
  Fail(ctx, "the wallet is locked out until " + UtcText(end) + " after too many wrong passwords", kExitDenied);
  return true;
}

// Counts a wrong password on file (a writable document), as the program's
// prompt counts them; the count that reaches the limit starts the lockout.
// Returns what to add to the message.
std::string CountWrongPasswordOnFile(WalletDocument* w) {
  SecuritySettings s;
  // Without a lockout there is nothing to count towards: the file stays as it is.
  if (!w->GetSettings(&s, nullptr, nullptr) || !s.lockoutOn) return std::string();
  uint32_t count = StoredFailedAttempts(s);
  const bool started = CountWrongPassword(&s, &count, NowUtc());
  // The attempt that starts the lockout puts the stored count back to 0, so counting begins afresh
  // once the lockout is over. Any earlier attempt stores the raised count.
  SetStoredFailedAttempts(&s, started ? 0 : count);
  // PutSettings stands first so that it runs whether or not a lockout started: the new count has
  // to reach the file. If the write fails, the message claims no lockout, since none was recorded.
  if (!w->PutSettings(&s, nullptr, nullptr) || !started) return std::string();
  SystemTime end;
  if (!AddMinutes(s.lockoutStart, s.lockoutMinutes, &end)) return "; too many wrong passwords: the wallet is locked out";
  return "; too many wrong passwords: the wallet is locked out until " + UtcText(end);
}

}  // namespace

std::string OpenFailure(const std::string& path) {
  // The cause is state held by the host file system, not by the path given, so call this right
  // after the failed open and before another one.
  switch (HostFileSystem().LastOpenError()) {
    case OpenError::NotFound: return "cannot open " + path + ": no such file";
    case OpenError::Denied: return "cannot open " + path + ": permission denied";
    case OpenError::InUse: return "cannot open " + path + ": it is open in another program";
    case OpenError::NotRegular: return "cannot open " + path + ": not a regular file";
    default: break;
  }
  return "cannot open " + path + " (is it open in another program?)";
}

std::string JournalNameProblem(const std::string& path) {
  return "the name of " + path + " is too long to be changed: the file beside it that lets an interrupted change be "
         "undone (its name and \"-journal\") would pass the 255 bytes a name may have; rename the wallet";
}

void ReportJournal(Context& ctx, const WalletDocument& doc) {
  // A damaged journal falls under the default and is silent here: it comes with a failed open, and
  // OpenWallet words that message itself.
  switch (doc.LastJournalOutcome()) {
    case JournalOutcome::RolledBack:
      ctx.err << "safebinder-cli: an interrupted change to the wallet was undone\n";
      break;
    case JournalOutcome::KeptAside:
      ctx.err << "safebinder-cli: the record of an unfinished change beside the wallet does not belong to it "
                 "as it is now; it was not applied and was kept as "
              << Utf16ToUtf8(doc.KeptJournal()) << "\n";
      break;
    default:
      break;
  }
}

namespace {

// Probes the file, opens the document, and reads the password if the open asks for one. On false
// the message is already written; on true the document is open, and a wallet that asked for its
// password has its key.
bool OpenWallet(Context& ctx, const std::string& path, WalletDocument* doc, bool readOnly) {
  std::u16string wpath;
  if (!ArgText(ctx, path, "the wallet path", &wpath)) return false;
  {
    // The document would create a missing file and delete an empty one.
    std::unique_ptr<File> probe = HostFileSystem().Open(wpath, OpenMode::kReadShared);
    if (!probe) {
      Fail(ctx, OpenFailure(path));
      return false;
    }
    int64_t size = probe->Size();
    // The comparison is signed, so a negative size is refused like a short file and does not turn
    // into a huge unsigned number. The probe closes at the end of this block, before the document
    // opens the same file.
    if (size < static_cast<int64_t>(kHeaderSize)) {
      Fail(ctx, path + " is not a wallet");
      return false;
    }
  }
  // Only a writable open needs room for the journal's name; a wallet with a name that is too long
  // can still be read.
  if (!readOnly && !JournalNameFits(wpath)) {
    Fail(ctx, JournalNameProblem(path));
    return false;
  }
  OpenResult r = readOnly ? doc->OpenReadOnly(wpath, u"") : doc->Open(wpath, u"");
  // Comes before the result is looked at, so an undone change is told even when the open then
  // fails.
  ReportJournal(ctx, *doc);
  switch (r) {
    case OpenResult::Opened:
      return true;
    case OpenResult::PasswordRequired:
      return RequireKey(ctx, doc);
    case OpenResult::NotAWallet:
      Fail(ctx, path + " is not a wallet");
      return false;
    case OpenResult::LockedOut: {
      JournalOutcome outcome;
      // The document did not open, so the end of the lockout is read from the header through a
      // separate view. If the header cannot be read, or the lockout has just run out, LockedOut
      // gives false and the message without a time is used.
      std::unique_ptr<File> view = OpenWalletView(HostFileSystem(), wpath, &outcome);
      uint8_t header[kHeaderSize];
      if (view && ReadExactly(*view, 0, header, kHeaderSize) && LockedOut(ctx, DecodeWalletHeader(header).security))
        return false;
      Fail(ctx, "the wallet is locked out after too many wrong passwords; try again later", kExitDenied);
      return false;
    }
    case OpenResult::CannotOpenFile:
      if (doc->LastJournalOutcome() == JournalOutcome::Damaged) {
        Fail(ctx, "cannot open " + path + ": the record of an unfinished change beside it (" +
                      Utf16ToUtf8(JournalPath(wpath)) +
                      ") is damaged, so the change cannot be undone; the wallet was left unchanged");
        return false;
      }
      Fail(ctx, OpenFailure(path));
      return false;
    default:
      Fail(ctx, "cannot open " + path + " (code " + std::to_string(static_cast<int>(r)) + ")");
      return false;
  }
}

}  // namespace

bool OpenExisting(Context& ctx, const std::string& path, WalletDocument* doc, bool readOnly) {
  return OpenWallet(ctx, path, doc, readOnly);
}

// Tells once that what follows a damaged place is not shown. Where the walk
// stops comes from the document: after a command's own walk of the whole
// stream it costs nothing, else it is one walk.
bool NoteDamage(Context& ctx, WalletDocument* doc) {
  if (ctx.damaged) return true;
  // A closed document has no stream to judge and counts as undamaged.
  if (!doc->IsOpen() || doc->StreamReachesFileEnd()) return false;
  ctx.damaged = true;
  const std::string path = Utf16ToUtf8(doc->GetPath());
  ctx.err << "safebinder-cli: warning: " << path
          << " is damaged: a damaged place ends its records before the end of the file, and nothing after it is "
             "shown; \"safebinder-cli check "
          << path << "\" tells what is wrong, and \"safebinder-cli recover " << path
          << "\" makes a copy with what can be saved\n";
  return true;
}

bool OpenToList(Context& ctx, const std::string& path, WalletDocument* doc) {
  return OpenWallet(ctx, path, doc, true);
}

namespace {

// How long a password waits for another program to let go of the wallet.
constexpr auto kCountingWait = std::chrono::milliseconds(1500);

// Opens the wallet at `path` writable, waiting a while for another program
// (another run reading it, say) to close it.
OpenResult OpenToCount(const std::u16string& path, WalletDocument* w) {
  // The steady clock keeps the wait at about 1.5 seconds even if the system time is changed
  // meanwhile.
  const auto until = std::chrono::steady_clock::now() + kCountingWait;
  for (;;) {
    const OpenResult r = w->Open(path, u"");
    // Only a file in use is worth another try; other failures return at once. The open comes
    // before the time check, so there is at least one attempt.
    if (r != OpenResult::CannotOpenFile || HostFileSystem().LastOpenError() != OpenError::InUse ||
        std::chrono::steady_clock::now() >= until) {
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A read-only document cannot record a wrong password, so the password is
// tried on the wallet opened writable, and a guess that could not be counted
// gets no answer at all. Right, the read-only document takes it again.
bool RequireKeyCounted(Context& ctx, WalletDocument* doc) {
  // The path is copied before Close, and the read-only document is closed first because it keeps
  // others from writing, which would include the writable open below.
  const std::u16string path = doc->GetPath();
  doc->Close();
  WalletDocument w;
  const OpenResult opened = OpenToCount(path, &w);
  if (opened == OpenResult::LockedOut) {
    ctx.current.Wipe();
    Fail(ctx, "the wallet is locked out after too many wrong passwords; try again later", kExitDenied);
    return false;
  }
  // Both results leave a usable document: PasswordRequired is the normal one for a wallet that
  // asks at open.
  if (opened != OpenResult::Opened && opened != OpenResult::PasswordRequired) {
    ctx.current.Wipe();
    const bool busy = HostFileSystem().LastOpenError() == OpenError::InUse;
    Fail(ctx, std::string(busy ? "the wallet is busy (open in another program)" : "the wallet cannot be written") +
                  ": a password is tried only where a wrong one can be counted; try again " +
                  (busy ? "when the other program has closed it" : "with a copy you can write"));
    return false;
  }
  SecuritySettings s;
  // The settings are read again from the writable document, because another run may have raised
  // the count or started the lockout since the first look.
  if (!w.GetSettings(&s, nullptr, nullptr)) {
    Fail(ctx, "cannot read the wallet's header");
    return false;
  }
  if (LockedOut(ctx, s)) return false;  // started by another run meanwhile
  if (w.CheckPassword(ctx.current.text()) != 1) {
    ctx.current.Wipe();
    // The count is written while this message is being built, so it is on file before the user
    // sees the answer.
    Fail(ctx, "wrong password" + CountWrongPasswordOnFile(&w), kExitDenied);
    return false;
  }
  if (StoredFailedAttempts(s) != 0) {
    SetStoredFailedAttempts(&s, 0);
    w.PutSettings(&s, nullptr, nullptr);
  }
  // Closed before the read-only open, so that this function's own writable handle does not stand
  // in its way.
  w.Close();
  const OpenResult r = doc->OpenReadOnly(path, u"");
  // The key went with the closed document, so the reopened one needs the password again. It was
  // right a moment ago; a refusal now means the file changed in between, and it is not counted as
  // a wrong guess.
  if ((r != OpenResult::Opened && r != OpenResult::PasswordRequired) || doc->CheckPassword(ctx.current.text()) != 1) {
    ctx.current.Wipe();
    Fail(ctx, "the wallet changed while it was being opened; try again");
    return false;
  }
  ctx.haveCurrent = true;
  return true;
}

}  // namespace

bool RequireKey(Context& ctx, WalletDocument* doc) {
  // Makes repeated calls cheap: a document that already has its key causes no second prompt.
  if (doc->HasKey()) return true;
  SecuritySettings s;
  if (!doc->GetSettings(&s, nullptr, nullptr)) {
    Fail(ctx, "cannot read the wallet's header");
    return false;
  }
  // Checked before the password is read, so a locked wallet does not prompt at all.
  if (LockedOut(ctx, s)) return false;
  std::string error;
  if (!ctx.passwords.Current(&ctx.current, &error)) {
    Fail(ctx, error);
    return false;
  }
  // With a lockout, a read-only document must not answer a guess it cannot count. Without one
  // there is nothing to count, and the check below works read-only.
  if (s.lockoutOn && doc->IsReadOnly()) return RequireKeyCounted(ctx, doc);
  if (doc->CheckPassword(ctx.current.text()) != 1) {
    ctx.current.Wipe();
    // Here the document is writable or the lockout is off; in the second case the counting returns
    // before it writes anything.
    Fail(ctx, "wrong password" + CountWrongPasswordOnFile(doc), kExitDenied);
    return false;
  }
  // A right password ends the count of wrong ones.
  if (StoredFailedAttempts(s) != 0 && !doc->IsReadOnly()) {
    SetStoredFailedAttempts(&s, 0);
    doc->PutSettings(&s, nullptr, nullptr);
  }
  ctx.haveCurrent = true;
  return true;
}

bool CardNeedsKey(WalletDocument* doc, const CardRecord& card) {
  // Either condition is enough: a card stored plain still counts when its category is protected.
  return card.dataEncrypted != 0 || doc->IsProtected(card.categoryId) != 0;
}

bool LoadFormsOption(Context& ctx) {
  const std::string* file = ctx.args.Value("--forms");
  if (file == nullptr) return true;
  std::u16string wfile;
  if (!ArgText(ctx, *file, "the forms file path", &wfile)) return false;
  // The earlier forms go before the new file is read, so a failed load does not bring them back.
  UnloadCustomForms();
  FormsLoadStatus status;
  if (LoadCustomForms(wfile, &status) != 1) {
    Fail(ctx, *file + ": " + Utf16ToUtf8(DescribeFormsStatus(status)));
    return false;
  }
  InstallCustomFormsResolver();
  return true;
}

std::u16string TypeName(uint32_t key) {
  CardTypeView view;
  if (!ResolveCardType(key, &view)) return u"Unknown custom card";
  return TypeName(view);
}

std::u16string TypeName(const CardTypeView& type) {
  if (type.custom) return type.nameText;
  return ResOrNumber(type.nameId);
}

std::u16string FieldLabel(const CardTypeFieldView& field) {
  // A label id of 0 marks a label that carries its own text.
  if (field.labelId == 0) return field.labelText;
  return ResOrNumber(field.labelId);
}

const char* KindName(FieldKind kind) {
  // There is no default case, so compilers that check enum switches can point out a new kind. A
  // value outside the enum falls through to "text". The JSON export writes these words too, so
  // renaming one changes that format.
  switch (kind) {
    case FieldKind::Default: return "text";
    case FieldKind::UpperAll: return "upper-all";
    case FieldKind::UpperFirst: return "upper-first";
    case FieldKind::Url: return "url";
    case FieldKind::Date: return "date";
    case FieldKind::YesNo: return "yesno";
    case FieldKind::Telephone: return "telephone";
    case FieldKind::Email: return "email";
    case FieldKind::Link: return "link";
    case FieldKind::Time: return "time";
  }
  return "text";
}

}  // namespace cli
}  // namespace sb
