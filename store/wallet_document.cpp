// The wallet document: opening and creating a wallet, passwords and the
// lock state, over the store's parts (file and changes, record index, key,
// header and settings, records). See wallet_document.h for the contract.
#include "store/wallet_document.h"

#include <cstring>
#include <new>

#include "store/journal.h"
#include "store/lockout.h"
#include "store/md5.h"
#include "store/overlay_file.h"

namespace sb {

int FileDigest(FileSystem& fs, const std::u16string& path, uint8_t digest[16], std::u16string* hex) {
  std::unique_ptr<File> f = fs.Open(path, OpenMode::kReadShared);
  if (!f) return 0;
  const int64_t size = f->Size();
  if (size <= 0) return 0;
  Md5 md5;
  std::vector<uint8_t> buf(16 * 1024);
  uint64_t total = 0;
  for (;;) {
    const int64_t n = ReadFully(*f, total, buf.data(), buf.size());
    if (n <= 0) break;
    md5.Update(buf.data(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
    if (static_cast<size_t>(n) < buf.size()) break;
  }
  f.reset();
  if (total != static_cast<uint64_t>(size)) return 0;
  md5.Final(digest);
  if (hex) {
    static const char16_t kDigits[] = u"0123456789abcdef";
    hex->clear();
    for (int i = 0; i < 16; ++i) {
      hex->push_back(kDigits[digest[i] >> 4]);
      hex->push_back(kDigits[digest[i] & 15]);
    }
  }
  return 1;
}


// ---- Document ------------------------------------------------------------------

WalletDocument::WalletDocument(FileSystem& fs)
    : fs_(fs), file_(fs), index_(file_), settings_(file_, index_), records_(file_, index_, key_, settings_) {
  // After a rollback the header image follows the file again.
  file_.set_on_rolled_back([this] { settings_.ReadHeader(); });
}

WalletDocument::~WalletDocument() {
  // The listener may already be gone at teardown: reset without telling it.
  listener_.store(nullptr);
  Reset();
}

void WalletDocument::SetLocked(bool locked) {
  locked_.store(locked ? 1 : 0);
  if (LockStateListener* l = listener_.load()) l->OnLockState(locked);
}

void WalletDocument::Reset() {
  file_.Close();
  index_.Drop();
  records_.Reset();
  path_.clear();
  settings_.Reset();
  key_.Clear();
  SetLocked(true);
}

void WalletDocument::SetNotifyWindow(LockStateListener* listener) { listener_.store(listener); }

bool WalletDocument::IsWalletOrJournal(const std::u16string& path) {
  const std::u16string& filePath = file_.path();
  if (filePath.empty()) return false;
  const std::u16string journal = JournalPath(filePath);
  const std::u16string resolved = fs_.ResolvePath(path);
  return resolved == filePath || resolved == journal || fs_.SameFile(path, filePath) ||
         fs_.SameFile(path, journal);
}

int WalletDocument::Close() {
  Reset();
  return 1;
}

int WalletDocument::Lock() {
  SetLocked(true);
  return 0;
}


StoreError WalletDocument::ChangeError() const {
  if (!file_.IsOpen()) return StoreError::NotOpen;
  if (file_.IsReadOnly()) return StoreError::ReadOnly;
  return file_.LastError() != StoreError::None ? file_.LastError() : StoreError::Refused;
}

// ---- Header ------------------------------------------------------------------

bool WalletDocument::ReadHeader() { return TrackHeader(settings_.ReadHeader()); }
bool WalletDocument::WriteHeader() { return TrackHeader(settings_.WriteHeader()); }
void WalletDocument::TouchHeader() { settings_.TouchHeader(); }
uint32_t WalletDocument::NextId() { return TrackHeader(settings_.NextId()); }

int WalletDocument::GetSettings(SecuritySettings* security, CardDefaults* defaults, CustomFormsSettings* forms) {
  return TrackHeader(settings_.GetSettings(security, defaults, forms));
}

int WalletDocument::PutSettings(const SecuritySettings* security, const CardDefaults* defaults,
                                const CustomFormsSettings* forms) {
  return TrackHeader(settings_.PutSettings(security, defaults, forms));
}

// ---- Record stream: the records' own, with the reason of a failed change ----

uint32_t WalletDocument::AddCategory(const std::u16string& name, uint32_t defaultCardType, uint32_t protectedFlag,
                                     uint32_t icon) {
  return TrackChange(records_.AddCategory(name, defaultCardType, protectedFlag, icon));
}
int WalletDocument::UpdateCategory(const CategoryRecord& record) { return TrackChange(records_.UpdateCategory(record)); }
int WalletDocument::DeleteRecord(uint32_t id, uint32_t tag) { return TrackChange(records_.DeleteRecord(id, tag)); }
uint32_t WalletDocument::DeleteCategory(uint32_t categoryId) { return TrackChange(records_.DeleteCategory(categoryId)); }
uint32_t WalletDocument::SaveCard(const CardRecord& record, const uint8_t* data) {
  return TrackChange(records_.SaveCard(record, data));
}
uint32_t WalletDocument::MoveCard(uint32_t cardId, uint32_t categoryId) {
  return TrackChange(records_.MoveCard(cardId, categoryId));
}
int WalletDocument::SetProtection(uint32_t categoryId, uint32_t flag) {
  return TrackChange(records_.SetProtection(categoryId, flag));
}

bool WalletDocument::RunAsOneChange(const std::function<bool()>& steps) {
  WalletFile::Change change(file_);
  bool ok = false;
  try {
    ok = steps();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  return TrackChange(change.End(ok));
}

// ---- Open -------------------------------------------------------------------------

OpenResult WalletDocument::Open(const std::u16string& path, const std::u16string& password,
                                SecuritySettings* security) {
  Reset();
  std::unique_ptr<File> opened = fs_.Open(path, OpenMode::kReadWriteOpenOrCreate);
  if (!opened) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  journalOutcome_ = JournalOutcome::None;
  keptJournal_.clear();
  // The journal belongs to the file itself, whichever name (a link) led to it.
  file_.Attach(std::move(opened), fs_.ResolvePath(path), false);
  // A change that never finished (a power cut, a crash) is undone first.
  journalOutcome_ = RecoverJournal(fs_, file_.path(), *file_.file(), &keptJournal_);
  if (journalOutcome_ == JournalOutcome::Failed || journalOutcome_ == JournalOutcome::Damaged) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  const int64_t size = file_.Size();
  if (size < 0) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  auto fail = [&](OpenResult r, bool remove) {
    const std::u16string resolved = file_.path();
    Reset();  // closes the file first
    if (remove) {
      fs_.Remove(resolved);
      fs_.Remove(JournalPath(resolved));  // it must never meet a later file of this name
    }
    return r;
  };

  if (size == 0) {
    // The new wallet is one change: cut short, it leaves an empty file.
    OpenResult made = OpenResult::Created;
    {
      WalletFile::Change change(file_);
      if (!settings_.WriteInitialHeader()) {
        made = OpenResult::CannotWriteHeader;
      } else if (password.empty()) {
        made = OpenResult::NewNeedsPassword;
      } else if (!SetPassword(password, std::u16string())) {
        made = OpenResult::CannotSetPassword;
      }
      if (!change.End(made == OpenResult::Created) && made == OpenResult::Created) {
        made = OpenResult::CannotSetPassword;
      }
    }
    if (made != OpenResult::Created) return fail(made, true);
    CheckPassword(password);
    if (!ReadHeader()) return fail(OpenResult::NewFileInvalid, true);
    path_ = path;
    return OpenResult::Created;
  }

  return OpenTail(path, password, security);
}

OpenResult WalletDocument::OpenReadOnly(const std::u16string& path, const std::u16string& password,
                                        SecuritySettings* security) {
  Reset();
  journalOutcome_ = JournalOutcome::None;
  keptJournal_.clear();
  file_.Attach(OpenWalletView(fs_, path, &journalOutcome_), fs_.ResolvePath(path), true);
  if (!file_.IsOpen() || file_.Size() < 0) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  if (file_.Size() < static_cast<int64_t>(kHeaderSize)) {
    Reset();
    return OpenResult::NotAWallet;
  }
  return OpenTail(path, password, security);
}

OpenResult WalletDocument::OpenTail(const std::u16string& path, const std::u16string& password,
                                    SecuritySettings* security) {
  auto fail = [&](OpenResult r) {
    Reset();
    return r;
  };
  if (!ReadHeader()) return fail(OpenResult::NotAWallet);
  const SecuritySettings s = settings_.Header().security;
  if (security) *security = s;
  if (s.passwordAtOpen && LockoutRunning(s, NowUtc())) return fail(OpenResult::LockedOut);
  if (s.passwordAtOpen) {
    if (password.empty()) {
      path_ = path;
      return OpenResult::PasswordRequired;
    }
    if (!CheckPassword(password)) return fail(OpenResult::WrongPassword);
    path_ = path;
    return OpenResult::Opened;
  }
  path_ = path;
  return OpenResult::Opened;
}

// ---- Passwords ----------------------------------------------------------------------

int WalletDocument::CheckPassword(const std::u16string& password) {
  if (password.empty() || !file_.IsOpen() || !settings_.ReadHeader()) return 0;
  SecureArray<16> key;
  if (!PasswordMatches(password, settings_.Header(), &key)) return 0;
  key_.Adopt(key.data());
  SetLocked(false);
  return 1;
}

int WalletDocument::SetPassword(const std::u16string& newPassword, const std::u16string& previous) {
  if (!file_.IsOpen() || newPassword.empty() || !settings_.ReadHeader()) return 0;
  // One change: the re-encryption and the new verifier reach the file
  // together or not at all, and the document keeps the key that fits it.
  const WalletKey::Saved before = key_.Save();
  bool undecryptable = false;
  {
    WalletFile::Change change(file_);
    const bool done = SetPasswordSteps(newPassword, previous, &undecryptable);
    if (change.End(done)) return 1;
  }
  key_.Restore(before);
  if (undecryptable) {
    // Card data that could not be decrypted (not a failed write): the header
    // as it was, with the two re-key markers.
    WalletFile::Change change(file_);
    if (settings_.ReadHeader()) {
      settings_.MutableHeader().rekeyMarker1 = REKEY_FAILED_MARK;
      settings_.MutableHeader().rekeyMarker2 = REKEY_FAILED_MARK;
      settings_.WriteHeaderStep();
    }
    change.End(true);
  }
  return 0;
}

bool WalletDocument::SetPasswordSteps(const std::u16string& newPassword, const std::u16string& previous,
                                      bool* undecryptable) {
  const WalletHeader kept = settings_.Header();

  std::vector<CategoryRecord> categories;
  records_.ListCategories(&categories);

  // The previous key comes from the previous password itself, so a wrong
  // previous password can never "decrypt" the cards into noise.
  SecureArray<16> oldKey;
  const bool rekey = !previous.empty();
  if (rekey) {
    if (!PasswordMatches(previous, kept, &oldKey)) return false;
  } else if (records_.HasEncryptedData()) {
    return false;  // encrypted cards that no known key could re-encrypt
  }

  NewKey made;
  if (!MakeNewKey(newPassword, &made)) return false;
  if (!file_.AllowSalt(made.salt)) return false;

  // One pass: each card's data goes from the previous key to the new one in
  // memory and is written once; cards of protected categories end encrypted
  // with the new key, every other card plain. A failure anywhere undoes the
  // whole change, so the previous password and its encryption stay.
  std::vector<uint32_t> protectedIds;
  for (const CategoryRecord& c : categories) {
    if (c.protectedFlag == 1) protectedIds.push_back(c.id);
  }
  if (!records_.RekeyStream(rekey ? oldKey.data() : nullptr, made.key.data(), protectedIds, undecryptable)) {
    return false;
  }

  if (!settings_.ReadHeader()) return false;
  WalletHeader& h = settings_.MutableHeader();
  h.keySize = 128;
  std::memcpy(h.salt, made.salt, kSaltSize);
  std::memcpy(h.verifier, made.verifier, 16);
  h.passwordSet = 1;
  if (!settings_.WriteHeaderStep()) return false;
  SetLocked(false);
  key_.Adopt(made.key.data());
  return true;
}

}  // namespace sb
