#include "cli/context.h"

#include <cstdio>
#include <ostream>

#include "cli/text.h"
#include "res/res_text.h"
#include "store/custom_forms.h"
#include "store/file_io.h"
#include "store/journal.h"
#include "store/lockout.h"

namespace sb {
namespace cli {
namespace {

std::u16string NumberText(uint32_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::u16string ResOrNumber(uint32_t id) {
  const char16_t* t = ResText(id);
  if (t == nullptr || *t == 0) return NumberText(id);
  return t;
}

}  // namespace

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
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u UTC", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

// Fails while the lockout runs, saying until when.
bool LockedOut(Context& ctx, const SecuritySettings& s) {
  SystemTime end;
  if (!LockoutRunning(s, NowUtc(), &end)) return false;
  Fail(ctx, "the wallet is locked out until " + UtcText(end) + " after too many wrong passwords", kExitDenied);
  return true;
}

// Counts a wrong password on file, as the program's prompt counts them; the
// count that reaches the limit starts the lockout. A read-only document is
// reopened for the one write. Returns what to add to the message.
std::string CountWrongPasswordOnFile(WalletDocument* doc) {
  const std::u16string path = doc->GetPath();
  WalletDocument writable;
  WalletDocument* w = doc;
  SecuritySettings now;
  if (!doc->GetSettings(&now, nullptr, nullptr) || !now.lockoutOn) return std::string();
  if (doc->IsReadOnly()) {
    doc->Close();
    const OpenResult r = writable.Open(path, u"");
    if (r != OpenResult::Opened && r != OpenResult::PasswordRequired) return std::string();
    w = &writable;
  }
  SecuritySettings s;
  // Without a lockout there is nothing to count towards: the file stays as it is.
  if (!w->GetSettings(&s, nullptr, nullptr) || !s.lockoutOn) return std::string();
  uint32_t count = StoredFailedAttempts(s);
  const bool started = CountWrongPassword(&s, &count, NowUtc());
  SetStoredFailedAttempts(&s, started ? 0 : count);
  if (!w->PutSettings(&s, nullptr, nullptr) || !started) return std::string();
  SystemTime end;
  LockoutRunning(s, NowUtc(), &end);
  return "; too many wrong passwords: the wallet is locked out until " + UtcText(end);
}

}  // namespace

std::string OpenFailure(const std::string& path) {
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

bool OpenExisting(Context& ctx, const std::string& path, WalletDocument* doc, bool readOnly) {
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
    if (size < static_cast<int64_t>(kHeaderSize)) {
      Fail(ctx, path + " is not a wallet");
      return false;
    }
  }
  if (!readOnly && !JournalNameFits(wpath)) {
    Fail(ctx, JournalNameProblem(path));
    return false;
  }
  OpenResult r = readOnly ? doc->OpenReadOnly(wpath, u"") : doc->Open(wpath, u"");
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

bool RequireKey(Context& ctx, WalletDocument* doc) {
  if (doc->HasKey()) return true;
  SecuritySettings s;
  if (!doc->GetSettings(&s, nullptr, nullptr)) {
    Fail(ctx, "cannot read the wallet's header");
    return false;
  }
  if (LockedOut(ctx, s)) return false;
  std::string error;
  if (!ctx.passwords.Current(&ctx.current, &error)) {
    Fail(ctx, error);
    return false;
  }
  if (doc->CheckPassword(ctx.current.text()) != 1) {
    ctx.current.Wipe();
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
  return card.dataEncrypted != 0 || doc->IsProtected(card.categoryId) != 0;
}

bool LoadFormsOption(Context& ctx) {
  const std::string* file = ctx.args.Value("--forms");
  if (file == nullptr) return true;
  std::u16string wfile;
  if (!ArgText(ctx, *file, "the forms file path", &wfile)) return false;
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
  if (field.labelId == 0) return field.labelText;
  return ResOrNumber(field.labelId);
}

const char* KindName(FieldKind kind) {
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
