// The wallet document: opening and creating a wallet, the header, ids,
// passwords and the record stream. See wallet_document.h for the contract.
//
// Every write goes through WriteBytes/TruncateFile/FlushFile, and every
// mutating step (header write, RemoveRange, RewriteCards, AppendCard) is its own
// function, so the way they reach the storage can change in one place.
#include "store/wallet_document.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <unordered_map>

#include "store/bytes.h"
#include "store/journal.h"
#include "store/lockout.h"
#include "store/overlay_file.h"
#include "store/md5.h"
#include "store/rc4.h"
#include "store/record_walk.h"
#include "store/codepage.h"

namespace sb {
namespace {

// The fixed rearrangement of the 16 digest bytes into the key: key[i] =
// digest[kKeyPermutation[i]]. A constant of this implementation; a wallet opens
// only where the same permutation set its password.
constexpr uint8_t kKeyPermutation[16] = {11, 4, 14, 1, 8, 13, 2, 7, 0, 15, 5, 10, 3, 12, 9, 6};

// Chunk in which RemoveRange moves the tail of the file.
constexpr size_t kMoveChunk = 64 * 1024;
// Ids must fit the 28 bits that the tree keeps for them.
constexpr uint32_t kLastUsableId = 0x0FFFFFFFu;

// The salt: 8 bytes of MD5 over the current time (as a FILETIME count), a
// process-wide counter and 16 bytes from std::random_device. The time makes
// it change with every setting; counter and random bytes keep two settings in
// the same clock tick apart.
void MakeSalt(uint8_t salt[kSaltSize]) {
  static std::atomic<uint64_t> counter{0};
  uint8_t in[32] = {};
  int64_t ft = 0;
  SystemTimeToFileTime(NowUtc(), &ft);
  PutU64(in, static_cast<uint64_t>(ft));
  PutU64(in + 8, counter.fetch_add(1) + 1);
  try {
    std::random_device rd;
    for (int i = 0; i < 4; ++i) PutU32(in + 16 + 4 * i, rd());
  } catch (...) {
    // No random source: time and counter still differ between settings.
  }
  uint8_t digest[16];
  Md5Digest(in, sizeof in, digest);
  std::memcpy(salt, digest, kSaltSize);
  WipeMemory(digest, sizeof digest);
  WipeMemory(in, sizeof in);
}

}  // namespace

bool DeriveKey(const std::u16string& password, const uint8_t salt[kSaltSize],
               SecureArray<16>* digest, SecureArray<16>* key) {
  SecureArray<kSaltSize + kMaxPasswordBytes> input;
  std::memcpy(input.data(), salt, kSaltSize);
  size_t n = 0;
  bool fits = true;
  for (size_t i = 0; i < password.size() && password[i] != 0; ++i) {
    char16_t c = password[i];
    uint8_t b;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < password.size() && password[i + 1] >= 0xDC00 &&
        password[i + 1] <= 0xDFFF) {
      ++i;
      b = '?';
    } else {
      b = Cp1252FromUnicode(c);
    }
    if (n + 1 >= kMaxPasswordBytes) {  // no room left for this byte and the terminator
      fits = false;
      break;
    }
    input[kSaltSize + n++] = b;
  }
  if (!fits) {
    WipeMemory(digest->data(), 16);
    WipeMemory(key->data(), 16);
    return false;
  }
  input[kSaltSize + n++] = 0;  // the terminator counts
  Md5Digest(input.data(), kSaltSize + n, digest->data());
  for (int i = 0; i < 16; ++i) (*key)[i] = (*digest)[kKeyPermutation[i]];
  return true;
}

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

int FileDigest(const std::u16string& path, uint8_t digest[16], std::u16string* hex) {
  return FileDigest(HostFileSystem(), path, digest, hex);
}

// ---- Walking the stream ------------------------------------------------------

struct WalletDocument::Found {
  uint64_t offset = 0;
  uint8_t bytes[kRecordSize] = {};
  uint32_t dataLength = 0;
};

// ---- Document ------------------------------------------------------------------

WalletDocument::WalletDocument(FileSystem& fs) : fs_(fs) {}

WalletDocument::~WalletDocument() {
  // The listener may already be gone at teardown: reset without telling it.
  listener_.store(nullptr);
  Reset();
}

void WalletDocument::SetLocked(bool locked) {
  locked_.store(locked ? 1 : 0);
  if (LockStateListener* l = listener_.load()) l->OnLockState(locked);
}

void WalletDocument::ClearKey() {
  WipeMemory(key_.data(), kKeySize);
  hasKey_ = false;
  keystream_.Clear();
}

void WalletDocument::AdoptKey(const uint8_t key[kKeySize]) {
  std::memcpy(key_.data(), key, kKeySize);
  hasKey_ = true;
}

void WalletDocument::Reset() {
  changeDepth_ = 0;
  readOnly_ = false;
  if (undo_ && file_) undo_->RollBack();  // a last try; else the next Open rolls back
  undo_.reset();
  journal_.reset();  // it refers to the file
  file_.reset();
  index_.reset();
  filePath_.clear();
  path_.clear();
  header_ = WalletHeader();
  ClearKey();
  SetLocked(true);
}

void WalletDocument::SetNotifyWindow(LockStateListener* listener) { listener_.store(listener); }

bool WalletDocument::IsWalletOrJournal(const std::u16string& path) {
  if (filePath_.empty()) return false;
  const std::u16string journal = JournalPath(filePath_);
  const std::u16string resolved = fs_.ResolvePath(path);
  return resolved == filePath_ || resolved == journal || fs_.SameFile(path, filePath_) ||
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

int64_t WalletDocument::FileSize() { return file_ ? file_->Size() : -1; }

uint64_t WalletDocument::WalkableSize() { return static_cast<uint64_t>(std::max<int64_t>(FileSize(), 0)); }

bool WalletDocument::ReadExact(uint64_t offset, void* buf, size_t size) {
  return file_ && ReadExactly(*file_, offset, buf, size);
}

// ---- Changes ---------------------------------------------------------------------

// A scope of one change. End gives the change's outcome; a scope left without
// End fails its change.
class WalletDocument::Change {
 public:
  explicit Change(WalletDocument& doc) : doc_(doc) { doc_.BeginChange(); }
  ~Change() {
    if (!ended_) doc_.EndChange(false);
  }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  bool End(bool ok) {
    ended_ = true;
    return doc_.EndChange(ok);
  }

 private:
  WalletDocument& doc_;
  bool ended_ = false;
};

namespace {

// The last-change time a change writes: now, or a millisecond past the
// time on file when the clock has not passed it, so each change of a wallet
// carries a time of its own (its journal is bound to it).
SystemTime ChangeStamp(File& file, uint64_t size) {
  const SystemTime now = NowUtc();
  uint8_t b[16];
  int64_t before = 0, at = 0;
  if (size < kHeaderSize || !ReadExactly(file, hdr::kLastChange, b, sizeof b) ||
      !SystemTimeToFileTime(DecodeSystemTime(b), &before) || !SystemTimeToFileTime(now, &at) || at > before) {
    return now;
  }
  SystemTime next;
  return FileTimeToSystemTime(before + 10000, &next) ? next : now;
}

}  // namespace

void WalletDocument::BeginChange() {
  if (changeDepth_++ > 0) return;
  changeFailed_ = false;
  changeWrote_ = false;
  if (!file_ || readOnly_) {
    changeFailed_ = true;
    return;
  }
  if (undo_) {
    // An earlier change could not be undone at once: undo it before anything else.
    ++writes_;
    ++streamWrites_;
    if (!undo_->RollBack()) {
      changeFailed_ = true;
      return;
    }
    journal_ = std::move(undo_);
  }
  const int64_t size = FileSize();
  if (size < 0) {
    changeFailed_ = true;
    return;
  }
  changeStamp_ = ChangeStamp(*file_, static_cast<uint64_t>(size));
  // One journal serves every change of the open file (created at its first write).
  if (!journal_) {
    try {
      journal_.reset(new Journal(fs_, filePath_, *file_, static_cast<uint64_t>(size)));
    } catch (const std::bad_alloc&) {
      changeFailed_ = true;
      return;
    }
  }
  journal_->Begin(static_cast<uint64_t>(size), changeStamp_);
}

bool WalletDocument::EndChange(bool ok) {
  if (--changeDepth_ > 0) return ok && !changeFailed_;
  const bool good = ok && !changeFailed_;
  if (!changeWrote_) return good;  // nothing was written: nothing to keep or undo
  if (good && journal_ && journal_->Commit()) return true;
  if (journal_ && !journal_->RollBack()) undo_ = std::move(journal_);  // tried again later
  ++writes_;
  ++streamWrites_;
  ReadHeader();  // the image follows the file again
  return false;
}

bool WalletDocument::RunAsOneChange(const std::function<bool()>& steps) {
  Change change(*this);
  bool ok = false;
  try {
    ok = steps();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  return change.End(ok);
}

bool WalletDocument::WriteBytes(uint64_t offset, const void* buf, size_t size) {
  // Writes happen only inside a change, so each one can be undone.
  if (!file_ || changeDepth_ == 0 || changeFailed_ || !journal_) return false;
  ++writes_;
  if (offset + size > kHeaderSize) ++streamWrites_;
  changeWrote_ = true;
  if (!journal_->BeforeWrite(offset, size) ||
      file_->WriteAt(offset, buf, size) != static_cast<int64_t>(size)) {
    changeFailed_ = true;
    return false;
  }
  return true;
}

bool WalletDocument::ProtectRange(uint64_t offset, uint64_t size, bool flush) {
  if (!file_ || changeDepth_ == 0 || changeFailed_ || !journal_) return false;
  changeWrote_ = true;
  if (!journal_->BeforeWrite(offset, size, flush)) {
    changeFailed_ = true;
    return false;
  }
  return true;
}

bool WalletDocument::ProtectRanges(const std::vector<Journal::Range>& ranges) {
  if (!file_ || changeDepth_ == 0 || changeFailed_ || !journal_) return false;
  changeWrote_ = true;
  if (!journal_->BeforeWrites(ranges.data(), ranges.size())) {
    changeFailed_ = true;
    return false;
  }
  return true;
}

bool WalletDocument::TruncateFile(uint64_t size) {
  if (!file_ || changeDepth_ == 0 || changeFailed_ || !journal_) return false;
  ++writes_;
  ++streamWrites_;
  changeWrote_ = true;
  if (!journal_->BeforeTruncate(size) || !file_->Truncate(size)) {
    changeFailed_ = true;
    return false;
  }
  return true;
}

// Inside a change the commit flushes; until then only the outcome so far counts.
bool WalletDocument::FlushFile() {
  if (changeDepth_ > 0) return !changeFailed_;
  return file_ && file_->Flush();
}


// ---- Header --------------------------------------------------------------------

bool WalletDocument::ReadHeader() {
  const int64_t size = FileSize();
  if (size < static_cast<int64_t>(kHeaderSize)) return false;
  uint8_t image[kHeaderSize] = {};
  const int64_t n = file_->ReadAt(0, image, kHeaderSize);
  header_ = DecodeWalletHeader(image);  // replaced even when the check fails
  return n == static_cast<int64_t>(kHeaderSize) && HeaderLooksValid(image);
}

bool WalletDocument::WriteHeaderImage() {
  uint8_t image[kHeaderSize];
  EncodeWalletHeader(header_, image);
  return WriteBytes(0, image, kHeaderSize);
}

bool WalletDocument::WriteHeaderStep() {
  if (!file_) return false;
  header_.lastChange = changeStamp_;
  return WriteHeaderImage();
}

void WalletDocument::TouchHeaderStep() {
  if (ReadHeader()) WriteHeaderStep();
}

bool WalletDocument::WriteHeader() {
  Change change(*this);
  return change.End(WriteHeaderStep());
}

void WalletDocument::TouchHeader() {
  Change change(*this);
  TouchHeaderStep();
  change.End(true);
}

bool WalletDocument::WriteInitialHeader() {
  uint8_t image[kHeaderSize];
  WalletHeader initial = InitialWalletHeader();
  initial.lastChange = changeStamp_;
  EncodeWalletHeader(initial, image);
  return WriteBytes(0, image, kHeaderSize) && FlushFile();
}

uint32_t WalletDocument::NextId() {
  if (!ReadHeader()) return 0;
  // Above every id in the file, whatever the counter says: a damaged
  // counter must never hand out an id that is in use.
  const uint32_t highest = std::max(header_.idCounter, HighestId());
  if (highest >= kLastUsableId) return 0;
  header_.idCounter = highest;
  // The counter is on the storage before the id is used: alone, this change
  // commits it at once; inside a caller's change it commits with the record
  // that uses the id, or neither stays.
  Change change(*this);
  header_.idCounter += 1;
  const uint32_t id = header_.idCounter;
  return change.End(WriteHeaderStep()) ? id : 0;
}

int WalletDocument::GetSettings(SecuritySettings* security, CardDefaults* defaults,
                                CustomFormsSettings* forms) {
  if (!ReadHeader()) return 0;
  if (security) *security = header_.security;
  if (defaults) *defaults = header_.cardDefaults;
  if (forms) *forms = header_.customForms;
  return 1;
}

int WalletDocument::PutSettings(const SecuritySettings* security, const CardDefaults* defaults,
                                const CustomFormsSettings* forms) {
  if (!ReadHeader()) return 0;
  Change change(*this);
  if (security) header_.security = *security;
  if (defaults) header_.cardDefaults = *defaults;
  if (forms) header_.customForms = *forms;
  return change.End(WriteHeaderStep()) ? 1 : 0;
}

// ---- Open -------------------------------------------------------------------------

OpenResult WalletDocument::Open(const std::u16string& path, const std::u16string& password,
                                SecuritySettings* security) {
  Reset();
  file_ = fs_.Open(path, OpenMode::kReadWriteOpenOrCreate);
  if (!file_) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  journalOutcome_ = JournalOutcome::None;
  keptJournal_.clear();
  // The journal belongs to the file itself, whichever name (a link) led to it.
  filePath_ = fs_.ResolvePath(path);
  // A change that never finished (a power cut, a crash) is undone first.
  journalOutcome_ = RecoverJournal(fs_, filePath_, *file_, &keptJournal_);
  if (journalOutcome_ == JournalOutcome::Failed || journalOutcome_ == JournalOutcome::Damaged) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  const int64_t size = FileSize();
  if (size < 0) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  auto fail = [&](OpenResult r, bool remove) {
    const std::u16string resolved = filePath_;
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
      Change change(*this);
      if (!WriteInitialHeader()) {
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
  filePath_ = fs_.ResolvePath(path);
  file_ = OpenWalletView(fs_, path, &journalOutcome_);
  if (!file_ || FileSize() < 0) {
    Reset();
    return OpenResult::CannotOpenFile;
  }
  readOnly_ = true;
  if (FileSize() < static_cast<int64_t>(kHeaderSize)) {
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
  const SecuritySettings s = header_.security;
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
  if (password.empty() || !file_ || !ReadHeader()) return 0;
  SecureArray<16> digest, key, check;
  if (!DeriveKey(password, header_.salt, &digest, &key)) return 0;
  std::memcpy(check.data(), header_.verifier, 16);
  Rc4Crypt(key.data(), kKeySize, check.data(), 16);
  if (!EqualBytes(check.data(), digest.data(), 16)) return 0;
  AdoptKey(key.data());
  SetLocked(false);
  return 1;
}

bool WalletDocument::HasEncryptedData() {
  RecordWalk w(*file_, WalkableSize(), &writes_);
  while (w.Next()) {
    if (w.isCard() && w.dataLength() > 0 && GetU32(w.bytes() + crd::kDataEncrypted) != 0) return true;
  }
  return false;
}

int WalletDocument::SetPassword(const std::u16string& newPassword, const std::u16string& previous) {
  if (!file_ || newPassword.empty() || !ReadHeader()) return 0;
  // One change: the re-encryption and the new verifier reach the file
  // together or not at all, and the document keeps the key that fits it.
  const SecureArray<kKeySize> keyBefore = key_;
  const bool hadKey = hasKey_;
  bool undecryptable = false;
  {
    Change change(*this);
    const int done = SetPasswordSteps(newPassword, previous, &undecryptable);
    if (change.End(done != 0)) return 1;
  }
  key_ = keyBefore;
  hasKey_ = hadKey;
  if (undecryptable) {
    // Card data that could not be decrypted (not a failed write): the header
    // as it was, with the two re-key markers.
    Change change(*this);
    if (ReadHeader()) {
      header_.rekeyMarker1 = REKEY_FAILED_MARK;
      header_.rekeyMarker2 = REKEY_FAILED_MARK;
      WriteHeaderStep();
    }
    change.End(true);
  }
  return 0;
}

int WalletDocument::SetPasswordSteps(const std::u16string& newPassword, const std::u16string& previous,
                                     bool* undecryptable) {
  const WalletHeader kept = header_;

  std::vector<CategoryRecord> categories;
  ListCategories(&categories);

  // The previous key comes from the previous password itself, so a wrong
  // previous password can never "decrypt" the cards into noise.
  SecureArray<16> oldDigest, oldKey;
  const bool rekey = !previous.empty();
  if (rekey) {
    SecureArray<16> check;
    if (!DeriveKey(previous, kept.salt, &oldDigest, &oldKey)) return 0;
    std::memcpy(check.data(), kept.verifier, 16);
    Rc4Crypt(oldKey.data(), kKeySize, check.data(), 16);
    if (!EqualBytes(check.data(), oldDigest.data(), 16)) return 0;
  } else if (HasEncryptedData()) {
    return 0;  // encrypted cards that no known key could re-encrypt
  }

  uint8_t salt[kSaltSize];
  MakeSalt(salt);
  if (journal_) journal_->AllowSalt(salt);
  SecureArray<16> digest, key;
  if (!DeriveKey(newPassword, salt, &digest, &key)) return 0;
  uint8_t verifier[16];
  std::memcpy(verifier, digest.data(), 16);
  Rc4Crypt(key.data(), kKeySize, verifier, 16);

  // One pass: each card's data goes from the previous key to the new one in
  // memory and is written once; cards of protected categories end encrypted
  // with the new key, every other card plain. A failure anywhere undoes the
  // whole change, so the previous password and its encryption stay.
  std::vector<uint32_t> protectedIds;
  for (const CategoryRecord& c : categories) {
    if (c.protectedFlag == 1) protectedIds.push_back(c.id);
  }
  if (!RekeyStream(rekey ? oldKey.data() : nullptr, key.data(), protectedIds, undecryptable)) return 0;

  if (!ReadHeader()) return 0;
  header_.keySize = 128;
  std::memcpy(header_.salt, salt, kSaltSize);
  std::memcpy(header_.verifier, verifier, 16);
  header_.passwordSet = 1;
  if (!WriteHeaderStep()) return 0;
  SetLocked(false);
  AdoptKey(key.data());
  return 1;
}

// ---- Record stream ------------------------------------------------------------------

struct WalletDocument::RecordIndex {
  // Key: the id, with bit 32 set for a card. The first record of each key as
  // the walk meets it, and any later ones (a card while SaveCard replaces it).
  std::unordered_map<uint64_t, uint64_t> first;
  std::multimap<uint64_t, uint64_t> later;
  uint64_t stamp = 0;  // the streamWrites_ it matches
  uint32_t highest = 0;  // at or above every id in the stream (removals leave it)
};

namespace {
uint64_t IndexKey(uint32_t tag, uint32_t id) { return (tag == CARD_TAG ? 1ull << 32 : 0) | id; }
}  // namespace

bool WalletDocument::IndexCurrent() const { return index_ && index_->stamp == streamWrites_; }

bool WalletDocument::BuildIndex() {
  index_.reset();
  if (!file_) return false;
  try {
    std::unique_ptr<RecordIndex> index(new RecordIndex);
    RecordWalk w(*file_, WalkableSize(), &writes_);
    const uint64_t stamp = streamWrites_;
    while (w.Next()) {
      const uint64_t key = IndexKey(w.tag(), w.id());
      if (!index->first.emplace(key, w.offset()).second) index->later.emplace(key, w.offset());
      index->highest = std::max(index->highest, w.id());
    }
    if (w.end() == WalkEnd::ReadError) return false;
    index->stamp = stamp;
    index_ = std::move(index);
  } catch (const std::bad_alloc&) {
    index_.reset();
    return false;
  }
  return true;
}

// A record written at the end of a walkable stream: the walk now meets it last.
void WalletDocument::IndexAppended(uint32_t tag, uint32_t id, uint64_t offset) {
  if (!index_) return;
  try {
    const uint64_t key = IndexKey(tag, id);
    if (!index_->first.emplace(key, offset).second) index_->later.emplace(key, offset);
    index_->highest = std::max(index_->highest, id);
    index_->stamp = streamWrites_;
  } catch (const std::bad_alloc&) {
    index_.reset();
  }
}

uint32_t WalletDocument::HighestId() {
  if (IndexCurrent() || BuildIndex()) return index_->highest;
  uint32_t highest = 0;
  ForEachRecord([&](const RecordWalk& w) {
    highest = std::max(highest, w.id());
    return true;
  });
  return highest;
}

// [offset, offset + size) was cut out and everything after it moved down.
void WalletDocument::IndexRemoved(uint64_t offset, uint64_t size) {
  if (!index_) return;
  const uint64_t end = offset + size;
  auto moved = [&](uint64_t at) { return at >= end ? at - size : at; };
  try {
    std::multimap<uint64_t, uint64_t> later;
    for (const auto& e : index_->later)
      if (e.second < offset || e.second >= end) later.emplace(e.first, moved(e.second));
    for (auto it = index_->first.begin(); it != index_->first.end();) {
      if (it->second >= offset && it->second < end) {
        // The next record of the same key, if any, is now the first.
        const auto next = later.lower_bound(it->first);
        if (next != later.end() && next->first == it->first) {
          auto best = next;
          for (auto k = next; k != later.end() && k->first == it->first; ++k)
            if (k->second < best->second) best = k;
          it->second = best->second;
          later.erase(best);
          ++it;
        } else {
          it = index_->first.erase(it);
        }
        continue;
      }
      it->second = moved(it->second);
      ++it;
    }
    index_->later.swap(later);
    index_->stamp = streamWrites_;
  } catch (const std::bad_alloc&) {
    index_.reset();
  }
}

bool WalletDocument::FindRecord(uint32_t id, uint32_t tag, Found* found) {
  if (!file_) return false;
  if (IndexCurrent() || BuildIndex()) {
    const auto it = index_->first.find(IndexKey(tag, id));
    if (it == index_->first.end()) return false;
    if (ReadExact(it->second, found->bytes, kRecordSize) && GetU32(found->bytes) == tag &&
        GetU32(found->bytes + 4) == id) {
      found->offset = it->second;
      found->dataLength = tag == CARD_TAG ? GetU32(found->bytes + crd::kDataLength) : 0;
      return true;
    }
    index_.reset();  // the file says otherwise: walk
  }
  RecordWalk w(*file_, WalkableSize(), &writes_);
  while (w.Next()) {
    if (w.tag() == tag && w.id() == id) {
      found->offset = w.offset();
      std::memcpy(found->bytes, w.bytes(), kRecordSize);
      found->dataLength = w.dataLength();
      return true;
    }
  }
  return false;
}

// Calls fn(walk) for each record of the stream; fn returns false to stop.
// Records are decoded where they lie in the read-ahead.
template <class Fn>
void WalletDocument::ForEachRecord(Fn fn) {
  if (!file_) return;
  RecordWalk w(*file_, WalkableSize(), &writes_);
  while (w.Next()) {
    if (!fn(w)) return;
  }
}

// A list of what `add` takes from each record; empty (0) when memory runs out.
template <class T, class Add>
uint32_t WalletDocument::ListWhere(std::vector<T>* out, Add add) {
  out->clear();
  if (!file_) return 0;
  try {
    ForEachRecord([&](const RecordWalk& w) {
      add(w, out);
      return true;
    });
  } catch (const std::bad_alloc&) {
    out->clear();
    return 0;
  }
  return static_cast<uint32_t>(out->size());
}

int WalletDocument::CountRecords(uint32_t* categories, uint32_t* cards) {
  uint32_t cats = 0, crds = 0;
  ForEachRecord([&](const RecordWalk& w) {
    (w.isCard() ? crds : cats)++;
    return true;
  });
  if (categories) *categories = cats;
  if (cards) *cards = crds;
  return file_ ? 1 : 0;
}

namespace {
// A record's name up to its first 0 character (as FixedText reads it),
// appended to `names`.
void AppendRecordName(const uint8_t* at, size_t chars, std::u16string* names, ListedRecord* r) {
  size_t n = 0;
  while (n < chars && (at[2 * n] | at[2 * n + 1]) != 0) ++n;
  r->nameAt = static_cast<uint32_t>(names->size());
  r->nameLength = static_cast<uint16_t>(n);
  char16_t text[kCategoryNameChars > kCardNameChars ? kCategoryNameChars : kCardNameChars];
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(at[2 * i] | at[2 * i + 1] << 8);
  names->append(text, n);
}

// Where a list reserves its room: after this much of the stream, from what
// it held (the list then seldom grows, and never holds room for records
// that are not there).
constexpr uint64_t kListSample = 256 * 1024;
}  // namespace

uint32_t WalletDocument::ListRecords(RecordList* out) {
  out->clear();
  if (!file_) return 0;
  std::vector<ListedRecord>& records = out->records_;
  std::u16string& names = out->names_;
  try {
    const uint64_t size = WalkableSize();
    bool reserved = false;
    ForEachRecord([&](const RecordWalk& w) {
      if (!reserved && w.offset() >= kHeaderSize + kListSample) {
        // Scaled from the sample, with an eighth to spare.
        const double scale = static_cast<double>(size - kHeaderSize) / (w.offset() - kHeaderSize) * 1.125;
        records.reserve(static_cast<size_t>(records.size() * scale) + 16);
        names.reserve(static_cast<size_t>(names.size() * scale) + 256);
        reserved = true;
      }
      records.emplace_back();
      ListedRecord& r = records.back();
      const uint8_t* b = w.bytes();
      r.isCard = w.isCard();
      r.id = w.id();
      if (r.isCard) {
        r.categoryId = GetU32(b + crd::kCategoryId);
        r.type = GetU32(b + crd::kCardTypeKey);
        r.icon = GetU32(b + crd::kIcon);
        r.flag = GetU32(b + crd::kDataEncrypted);
        AppendRecordName(b + crd::kName, kCardNameChars, &names, &r);
      } else {
        r.type = GetU32(b + cat::kDefaultCardType);
        r.icon = GetU32(b + cat::kIcon);
        r.flag = GetU32(b + cat::kProtected);
        AppendRecordName(b + cat::kName, kCategoryNameChars, &names, &r);
      }
      return true;
    });
  } catch (const std::bad_alloc&) {
    out->clear();
    return 0;
  }
  return static_cast<uint32_t>(records.size());
}

uint32_t WalletDocument::VisitRecords(const std::function<bool(const StreamRecord&)>& fn) {
  uint32_t n = 0;
  StreamRecord r;
  ForEachRecord([&](const RecordWalk& w) {
    ++n;
    r.isCard = w.isCard();
    if (r.isCard) {
      DecodeCardRecord(w.bytes(), &r.card);
    } else {
      DecodeCategoryRecord(w.bytes(), &r.category);
    }
    return fn(r);
  });
  return n;
}

uint32_t WalletDocument::VisitRecordBytes(const std::function<bool(uint64_t, const uint8_t*)>& fn,
                                          uint64_t* walked) {
  uint32_t n = 0;
  if (walked) *walked = 0;
  if (!file_) return 0;
  RecordWalk w(*file_, WalkableSize(), &writes_);
  if (walked) *walked = w.fileSize();
  while (w.Next()) {
    ++n;
    if (!fn(w.offset(), w.bytes())) break;
  }
  return n;
}

bool WalletDocument::ReadCardAt(uint64_t offset, uint32_t id, uint32_t dataLength, uint64_t walked,
                                SecureBytes* out, uint32_t* length, Rc4Stream* keystream) const {
  *length = 0;
  if (!file_ || offset >= walked || walked - offset < kRecordSize) return false;
  // As ReadCard: what the file holds of the block.
  const uint64_t start = offset + kRecordSize;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(dataLength, walked - start));
  try {
    if (out->size() < kRecordSize + want) out->resize(kRecordSize + want);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int64_t n = file_->ReadAt(offset, out->data(), kRecordSize + want);
  if (n < static_cast<int64_t>(kRecordSize)) return false;
  const uint8_t* rec = out->data();
  if (GetU32(rec) != CARD_TAG || GetU32(rec + 4) != id || GetU32(rec + crd::kDataLength) != dataLength) return false;
  const bool encrypted = GetU32(rec + crd::kDataEncrypted) == 1;
  if (dataLength > 0 && encrypted && !hasKey_) return false;  // would give noise
  *length = static_cast<uint32_t>(n - static_cast<int64_t>(kRecordSize));
  if (encrypted) keystream->Crypt(key_.data(), kKeySize, out->data() + kRecordSize, *length);
  return true;
}

uint32_t WalletDocument::ListCategories(std::vector<CategoryRecord>* out) {
  return ListWhere(out, [](const RecordWalk& w, std::vector<CategoryRecord>* list) {
    if (w.isCard()) return;
    list->emplace_back();
    DecodeCategoryRecord(w.bytes(), &list->back());
  });
}

uint32_t WalletDocument::ListCardIds(uint32_t categoryId, std::vector<uint32_t>* out) {
  return ListWhere(out, [categoryId](const RecordWalk& w, std::vector<uint32_t>* list) {
    if (w.isCard() && GetU32(w.bytes() + crd::kCategoryId) == categoryId) list->push_back(w.id());
  });
}

uint32_t WalletDocument::ListCards(uint32_t categoryId, std::vector<CardRecord>* out) {
  return ListWhere(out, [categoryId](const RecordWalk& w, std::vector<CardRecord>* list) {
    if (!w.isCard() || GetU32(w.bytes() + crd::kCategoryId) != categoryId) return;
    list->emplace_back();
    DecodeCardRecord(w.bytes(), &list->back());
  });
}

uint32_t WalletDocument::ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn) {
  return ForEachCard(fn, nullptr);
}

uint32_t WalletDocument::ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn,
                                     const std::function<bool(const CategoryRecord&)>& onCategory) {
  SecureBytes data;
  return WalkCards(
      [&](RecordWalk& w, const CardRecord& r) { return fn(r, CardData(w, r, &data) ? &data : nullptr); }, onCategory);
}

uint32_t WalletDocument::ForEachCardBytes(const std::function<bool(const CardRecord&, const uint8_t*, size_t)>& fn,
                                          const std::function<bool(const CategoryRecord&)>& onCategory) {
  SecureBytes data;
  return WalkCards(
      [&](RecordWalk& w, const CardRecord& r) {
        if (r.dataEncrypted != 1 && w.dataLength() > 0) {
          const uint64_t start = w.offset() + kRecordSize;
          const uint64_t available = w.fileSize() > start ? w.fileSize() - start : 0;
          const size_t want = static_cast<size_t>(std::min<uint64_t>(w.dataLength(), available));
          if (const uint8_t* lent = w.BytesAt(start, want)) return fn(r, lent, want);
        }
        if (!CardData(w, r, &data)) return fn(r, nullptr, 0);
        static const uint8_t kNone = 0;  // no data is still readable data
        return fn(r, data.empty() ? &kNone : data.data(), data.size());
      },
      onCategory);
}

template <class Fn>
uint32_t WalletDocument::WalkCards(Fn fn, const std::function<bool(const CategoryRecord&)>& onCategory) {
  if (!file_) return 0;
  uint32_t n = 0;
  ForEachRecord([&](RecordWalk& w) {
    if (!w.isCard()) return onCategory && w.tag() == CATEGORY_TAG ? onCategory(DecodeCategoryRecord(w.bytes())) : true;
    ++n;
    return fn(w, DecodeCardRecord(w.bytes()));
  });
  return n;
}

bool WalletDocument::CardData(RecordWalk& w, const CardRecord& r, SecureBytes* data) {
  const uint32_t len = w.dataLength();
  if (len == 0) {
    data->clear();
    return true;
  }
  // As ReadCard: what the file holds of the block, decrypted.
  const uint64_t start = w.offset() + kRecordSize;
  const uint64_t available = w.fileSize() > start ? w.fileSize() - start : 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(len, available));
  if (r.dataEncrypted == 1 && !hasKey_) return false;
  try {
    // Not cleared first: the read overwrites what the last card left, so
    // only growth is zero-filled.
    data->resize(want);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (want == 0) return true;
  if (r.dataEncrypted == 1) {
    // Decrypted straight out of the walk's read-ahead where it lies there.
    if (const uint8_t* lent = w.BytesAt(start, want)) {
      keystream_.Crypt(key_.data(), kKeySize, lent, data->data(), want);
      return true;
    }
  }
  // Mostly inside the walk's read-ahead; else one read.
  const int64_t got = w.ReadAt(start, data->data(), want);
  if (got < 0) return false;
  data->resize(static_cast<size_t>(got));
  if (r.dataEncrypted == 1) keystream_.Crypt(key_.data(), kKeySize, data->data(), data->size());
  return true;
}

uint32_t WalletDocument::CountCards(uint32_t categoryId) {
  if (!file_) return 0;
  uint32_t n = 0;
  ForEachRecord([&](const RecordWalk& w) {
    if (w.isCard() && GetU32(w.bytes() + crd::kCategoryId) == categoryId) ++n;
    return true;
  });
  return n;
}

int WalletDocument::GetCategory(uint32_t id, CategoryRecord* out) {
  Found f;
  if (!FindRecord(id, CATEGORY_TAG, &f)) return 0;
  if (out) *out = DecodeCategoryRecord(f.bytes);
  return 1;
}

int WalletDocument::GetCardRecord(uint32_t id, CardRecord* out) {
  Found f;
  if (!FindRecord(id, CARD_TAG, &f)) return 0;
  if (out) *out = DecodeCardRecord(f.bytes);
  return 1;
}

uint32_t WalletDocument::IsProtected(uint32_t categoryId) {
  CategoryRecord c;
  if (!GetCategory(categoryId, &c)) return 0;
  return c.protectedFlag != 0 ? 1 : 0;
}

// Where the next record may go: the end of the walkable stream, which must be
// the end of the file. A stream that stops early (an unknown tag, a partial
// record, a data block cut by the end of the file) would hide whatever is
// appended after it, so nothing is appended then.
namespace {
bool StreamEndsAtFileEnd(RecordWalk& w) {
  while (w.Next()) {
  }
  return w.end() == WalkEnd::FileEnd;
}
}  // namespace

uint32_t WalletDocument::AddCategory(const std::u16string& name, uint32_t defaultCardType,
                                     uint32_t protectedFlag, uint32_t icon) {
  if (!file_) return 0;
  Change change(*this);
  const uint32_t id = AddCategorySteps(name, defaultCardType, protectedFlag, icon);
  return change.End(id != 0) ? id : 0;
}

uint32_t WalletDocument::AddCategorySteps(const std::u16string& name, uint32_t defaultCardType,
                                          uint32_t protectedFlag, uint32_t icon) {
  RecordWalk w(*file_, WalkableSize(), &writes_);
  if (!StreamEndsAtFileEnd(w)) return 0;
  CategoryRecord r;
  r.tag = CATEGORY_TAG;
  r.id = NextId();
  if (r.id == 0) return 0;
  r.changed = NowUtc();
  r.protectedFlag = protectedFlag;
  r.defaultCardType = defaultCardType;
  r.icon = icon;
  SetFixedText(r.name, name.substr(0, 63));
  uint8_t bytes[kRecordSize];
  EncodeCategoryRecord(r, bytes);
  const bool indexed = IndexCurrent();
  if (!WriteBytes(w.fileSize(), bytes, kRecordSize)) return 0;  // the rollback cuts what was written
  if (indexed) IndexAppended(CATEGORY_TAG, r.id, w.fileSize());
  TouchHeaderStep();
  if (!FlushFile()) return 0;
  return r.id;
}

int WalletDocument::UpdateCategory(const CategoryRecord& record) {
  Found f;
  if (!FindRecord(record.id, CATEGORY_TAG, &f)) return 0;
  const uint32_t oldFlag = GetU32(f.bytes + cat::kProtected);
  const bool convert = (oldFlag != 0) != (record.protectedFlag != 0);
  // Converting card data needs the key; without it nothing is written.
  if (convert && !hasKey_) return 0;
  CategoryRecord r = record;
  r.tag = CATEGORY_TAG;
  r.changed = NowUtc();
  uint8_t bytes[kRecordSize];
  EncodeCategoryRecord(r, bytes);
  // The record and the conversion of its cards are one change; the record
  // is journaled with the cards and written after them.
  Change change(*this);
  const Journal::Range stored{f.offset, kRecordSize};
  bool ok = !convert || SetProtectionSteps(r.id, r.protectedFlag != 0 ? 1 : 0, &stored);
  if (ok) ok = WriteBytes(f.offset, bytes, kRecordSize);
  return change.End(ok) ? 1 : 0;
}

namespace {


// A record's length comes from the file. Removing [offset, offset + size) is
// sound when the range ends where the next record starts or at the file's
// end; a length that runs past the end must not swallow records that a
// recovery copy could still find after it.
bool RemovalIsSound(File& f, uint64_t offset, uint64_t size, uint64_t fileSize) {
  const uint64_t end = offset + size;
  if (end == fileSize) return true;
  uint8_t b[4];
  if (end < fileSize) {
    return end + 4 <= fileSize && ReadExactly(f, end, b, 4) &&
           (GetU32(b) == CATEGORY_TAG || GetU32(b) == CARD_TAG);
  }
  std::vector<uint8_t> chunk;
  try {
    chunk.resize(static_cast<size_t>(std::min<uint64_t>(fileSize - offset, kMoveChunk)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint64_t pos = offset + kRecordSize; pos + 4 <= fileSize;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(fileSize - pos, chunk.size()));
    if (!ReadExactly(f, pos, chunk.data(), n)) return false;
    for (size_t i = 0; i + 4 <= n; ++i) {
      const uint32_t t = GetU32(chunk.data() + i);
      if (t == CATEGORY_TAG || t == CARD_TAG) return false;
    }
    if (n < 4) break;
    pos += n - 3;  // a tag may straddle two chunks
  }
  return true;
}

}  // namespace

bool WalletDocument::RemoveRange(uint64_t offset, uint64_t size) {
  const int64_t fs = FileSize();
  if (fs < 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(fs);
  if (offset > fileSize) return false;
  if (!RemovalIsSound(*file_, offset, size, fileSize)) return false;
  if (size > fileSize - offset) size = fileSize - offset;  // a range cut by the end of the file
  const bool indexed = IndexCurrent();
  const uint64_t tail = fileSize - offset - size;
  // Everything from the range on is rewritten or cut: journal it in one go,
  // so the moves below need no flush of their own.
  if (!ProtectRange(offset, fileSize - offset)) return false;
  try {
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(tail, kMoveChunk)));
    uint64_t moved = 0;
    while (moved < tail) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(tail - moved, kMoveChunk));
      const int64_t n = file_->ReadAt(offset + size + moved, chunk.data(), want);
      // A short read is fine (the next round goes on from there); nothing read
      // before the end of the tail is a failure.
      if (n <= 0) return false;
      if (!WriteBytes(offset + moved, chunk.data(), static_cast<size_t>(n))) return false;
      moved += static_cast<uint64_t>(n);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!TruncateFile(offset + tail)) return false;
  if (indexed) IndexRemoved(offset, size);
  TouchHeaderStep();
  return true;
}

// Cuts several ranges (in file order, not overlapping, each ending where a
// record starts or at the end of the file) out of the file in one forward
// pass: every byte after the first range moves at most once.
bool WalletDocument::RemoveRanges(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  if (ranges.empty()) return true;
  const int64_t fs = FileSize();
  if (fs < 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(fs);
  const uint64_t start = ranges.front().first;
  if (start > fileSize) return false;
  if (!ProtectRange(start, fileSize - start)) return false;
  try {
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(fileSize - start, kMoveChunk)));
    uint64_t to = start;
    for (size_t i = 0; i < ranges.size(); ++i) {
      const uint64_t from = std::min(fileSize, ranges[i].first + ranges[i].second);
      const uint64_t until = i + 1 < ranges.size() ? std::min(fileSize, ranges[i + 1].first) : fileSize;
      for (uint64_t at = from; at < until;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(until - at, chunk.size()));
        const int64_t n = file_->ReadAt(at, chunk.data(), want);
        if (n <= 0) return false;
        if (!WriteBytes(to, chunk.data(), static_cast<size_t>(n))) return false;
        at += static_cast<uint64_t>(n);
        to += static_cast<uint64_t>(n);
      }
    }
    if (!TruncateFile(to)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  TouchHeaderStep();
  return true;
}

int WalletDocument::DeleteRecord(uint32_t id, uint32_t tag) {
  if (!file_) return 0;
  Change change(*this);
  Found f;
  const bool found = FindRecord(id, tag, &f);
  // The header and everything from the record on, journaled with one flush.
  const int64_t fileSize = FileSize();
  if (found && fileSize >= 0 && f.offset <= static_cast<uint64_t>(fileSize)) {
    ProtectRange(0, kHeaderSize, false);
    ProtectRange(f.offset, static_cast<uint64_t>(fileSize) - f.offset, true);
  }
  TouchHeaderStep();
  // Not found: the header touch stays, as the record was looked for.
  if (!found) {
    change.End(true);
    return 0;
  }
  const uint64_t size = kRecordSize + (tag == CARD_TAG ? static_cast<uint64_t>(f.dataLength) : 0);
  return change.End(RemoveRange(f.offset, size)) ? 1 : 0;
}

uint32_t WalletDocument::DeleteCategory(uint32_t categoryId) {
  if (!file_ || !GetCategory(categoryId, nullptr)) return 0;
  // One walk finds the category's cards and the category itself; one forward
  // pass then closes all the gaps. The category and its cards go together or
  // not at all.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  bool categoryFound = false;
  uint64_t fileSize = 0;
  try {
    RecordWalk w(*file_, WalkableSize(), &writes_);
    fileSize = w.fileSize();
    while (w.Next()) {
      if (w.isCard() ? GetU32(w.bytes() + crd::kCategoryId) == categoryId
                     : !categoryFound && w.id() == categoryId) {
        if (!w.isCard()) categoryFound = true;
        ranges.emplace_back(w.offset(), kRecordSize + static_cast<uint64_t>(w.dataLength()));
      }
    }
    if (w.end() == WalkEnd::ReadError) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!categoryFound) return 0;
  // Every range but the last ends where the walk found the next record; the
  // last one must end at a record or at the end of the file too.
  const auto& last = ranges.back();
  if (!RemovalIsSound(*file_, last.first, last.second, fileSize)) return 0;
  Change change(*this);
  ProtectRange(0, kHeaderSize, false);
  const bool ok = RemoveRanges(ranges);
  return change.End(ok) ? static_cast<uint32_t>(ranges.size()) : 0;
}

int WalletDocument::ReadCard(uint32_t id, CardRecord* record, SecureBytes* data, uint32_t* length) {
  if (length) *length = 0;
  if (data) data->clear();
  Found f;
  if (!FindRecord(id, CARD_TAG, &f)) return 0;
  const CardRecord r = DecodeCardRecord(f.bytes);
  if (record) *record = r;
  if (r.dataLength == 0 || data == nullptr) return 1;
  if (r.dataEncrypted == 1 && !hasKey_) return 0;  // would give noise
  const int64_t fs = FileSize();
  const uint64_t start = f.offset + kRecordSize;
  if (fs < 0) return 0;
  const uint64_t available = static_cast<uint64_t>(fs) > start ? static_cast<uint64_t>(fs) - start : 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(r.dataLength, available));
  try {
    data->assign(want, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int64_t n = want > 0 ? file_->ReadAt(start, data->data(), want) : 0;
  if (n < 0) {
    data->clear();
    return 0;
  }
  data->resize(static_cast<size_t>(n));
  if (r.dataEncrypted == 1) keystream_.Crypt(key_.data(), kKeySize, data->data(), data->size());
  if (length) *length = static_cast<uint32_t>(n);
  return 1;
}

bool WalletDocument::AppendCard(CardRecord record, const uint8_t* data) {
  const bool isProtected = IsProtected(record.categoryId) != 0;
  TouchHeaderStep();
  // The walk that proves the stream ends at the file's end is needed once:
  // after this document's own append nothing else has touched the stream
  // while streamWrites_ stands where the append left it, so the next append
  // (an import's thousands) goes on without walking the whole stream again.
  uint64_t end = WalkableSize();
  if (!(appendEndStamp_ == streamWrites_ && appendEnd_ == end && end != 0)) {
    RecordWalk w(*file_, end, &writes_);
    if (!StreamEndsAtFileEnd(w)) return false;
    end = w.fileSize();
  }
  record.dataEncrypted = 0;
  if (data == nullptr) record.dataLength = 0;
  if (isProtected && record.dataLength > 0 && !hasKey_) return false;
  SecureBytes block;
  try {
    block.resize(kRecordSize + static_cast<size_t>(record.dataLength));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (record.dataLength > 0) {
    std::memcpy(block.data() + kRecordSize, data, record.dataLength);
    if (isProtected) Rc4Crypt(key_.data(), kKeySize, block.data() + kRecordSize, record.dataLength);
  }
  if (isProtected) record.dataEncrypted = 1;
  record.modified = NowUtc();
  EncodeCardRecord(record, block.data());
  const bool indexed = IndexCurrent();
  // Record and data in one write, so the record never stands without its data.
  if (!WriteBytes(end, block.data(), block.size())) return false;  // the rollback cuts a partial card
  if (indexed) IndexAppended(CARD_TAG, record.id, end);
  appendEnd_ = end + block.size();
  appendEndStamp_ = streamWrites_;
  return true;
}

uint32_t WalletDocument::SaveCard(const CardRecord& record, const uint8_t* data) {
  if (!file_ || record.categoryId == 0 || record.cardTypeKey == 0) return 0;
  CardRecord r = record;
  r.tag = CARD_TAG;
  if (data == nullptr || r.dataLength == 0) {
    data = nullptr;
    r.dataLength = 0;
  }
  bool existing = false;
  bool changed = true;
  // The new id, the new version and the removal of the old one are one change.
  Change change(*this);
  if (r.id == 0) {
    r.id = NextId();
    if (r.id == 0) return 0;
    r.modified = NowUtc();
  } else {
    CardRecord stored;
    SecureBytes storedData;
    uint32_t storedLength = 0;
    if (ReadCard(r.id, &stored, &storedData, &storedLength)) {
      existing = true;
      if (IsProtected(r.categoryId)) r.dataEncrypted = 1;
      // The modified time is no part of the comparison, on either side.
      CardRecord a = stored, b = r;
      a.modified = SystemTime();
      b.modified = SystemTime();
      uint8_t ea[kRecordSize], eb[kRecordSize];
      EncodeCardRecord(a, ea);
      EncodeCardRecord(b, eb);
      const bool sameRecord = std::memcmp(ea, eb, kRecordSize) == 0;
      const bool sameData =
          (data == nullptr && stored.dataLength == 0) ||
          (data != nullptr && storedLength == r.dataLength &&
           std::memcmp(storedData.data(), data, r.dataLength) == 0);
      changed = !(sameRecord && sameData);
    } else if (GetCardRecord(r.id, nullptr)) {
      return 0;  // stored but unreadable: it cannot be compared or replaced safely
    }
  }
  if (!GetCategory(r.categoryId, nullptr)) return 0;
  if (!changed) return r.id;
  if (existing) {
    // The header and everything from the old version on, journaled with one
    // flush before the first write (the new version is an append).
    Found old;
    const int64_t fileSize = FileSize();
    if (fileSize >= 0 && FindRecord(r.id, CARD_TAG, &old)) {
      ProtectRange(0, kHeaderSize, false);
      ProtectRange(old.offset, static_cast<uint64_t>(fileSize) - old.offset, true);
    }
  }
  bool ok = AppendCard(r, data);
  if (ok && existing) ok = DeleteRecord(r.id, CARD_TAG) != 0;  // the older version comes first
  return change.End(ok) ? r.id : 0;
}

namespace {
// Cards rewritten where they lie go back in writes of up to this many bytes
// (neighbours together; a larger card alone).
constexpr size_t kRewriteRun = 256 * 1024;
}  // namespace

// Two walks: the first finds the cards to convert and journals them (with
// the header and `also`, neighbours merged) under one flush; the second
// converts each in memory and writes runs of neighbouring cards back in one
// write each. Nothing ahead of the second walk changes, so it keeps its
// read-ahead; plain data reaches the file only where plain is asked for.
template <class Pick>
bool WalletDocument::RewriteCards(Pick pick, const Journal::Range* also, bool* unreadable) {
  *unreadable = false;
  CardConversion how;
  std::vector<Journal::Range> ranges;
  try {
    ranges.push_back({0, kHeaderSize});
    if (also) ranges.push_back(*also);
    const size_t fixed = ranges.size();
    RecordWalk w(*file_, WalkableSize());
    while (w.Next()) {
      if (!w.isCard()) continue;
      const Rewrite what = pick(w, &how);
      if (what == Rewrite::Skip) continue;
      if (what == Rewrite::Refuse) return false;
      // A data block cut by the end of the file cannot be converted whole.
      if (w.recordEnd() > w.fileSize()) {
        *unreadable = how.from != nullptr;
        return false;
      }
      Journal::Range& last = ranges.back();
      if (ranges.size() > fixed && last.offset + last.size == w.offset()) {
        last.size += w.recordEnd() - w.offset();
      } else {
        ranges.push_back({w.offset(), w.recordEnd() - w.offset()});
      }
    }
    if (w.end() == WalkEnd::ReadError) return false;
    if (ranges.size() == fixed) return true;  // no card to convert
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!ProtectRanges(ranges)) return false;

  RecordWalk w(*file_, WalkableSize());
  // Each key's keystream is made once: every block starts it afresh.
  Rc4Stream decrypt, encrypt;
  SecureBytes run;
  uint64_t runAt = 0;
  size_t runLength = 0;
  auto writeRun = [&] {
    const bool ok = runLength == 0 || WriteBytes(runAt, run.data(), runLength);
    runLength = 0;
    return ok;
  };
  while (w.Next()) {
    if (!w.isCard() || pick(w, &how) != Rewrite::Convert) continue;
    if (w.recordEnd() > w.fileSize()) return false;  // the first walk saw the same file
    const uint32_t dataLength = w.dataLength();
    const size_t size = kRecordSize + static_cast<size_t>(dataLength);
    if (runLength > 0 && (runAt + runLength != w.offset() || runLength + size > kRewriteRun) && !writeRun()) {
      return false;
    }
    if (runLength == 0) runAt = w.offset();
    try {
      if (run.size() < runLength + size) run.resize(runLength + size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    uint8_t* block = run.data() + runLength;
    if (dataLength > 0) {
      // From one key to the other in memory, the data taken from the walk's
      // read-ahead where it lies there.
      const uint64_t at = w.offset() + kRecordSize;
      if (w.ReadAt(at, block + kRecordSize, dataLength) != static_cast<int64_t>(dataLength) &&
          !ReadExact(at, block + kRecordSize, dataLength)) {
        *unreadable = how.from != nullptr;
        return false;
      }
      if (how.from) decrypt.Crypt(how.from, kKeySize, block + kRecordSize, dataLength);
      if (how.to) encrypt.Crypt(how.to, kKeySize, block + kRecordSize, dataLength);
    }
    CardRecord r = DecodeCardRecord(w.bytes());
    r.dataEncrypted = how.flag;
    EncodeCardRecord(r, block);
    runLength += size;
  }
  if (!writeRun()) return false;
  return w.end() != WalkEnd::ReadError;  // a walk cut by a read error converted only part
}

bool WalletDocument::RekeyStream(const uint8_t* oldKey, const uint8_t* newKey,
                                 const std::vector<uint32_t>& protectedCategories, bool* undecryptable) {
  // Every encrypted card is decrypted with the previous key (without one
  // there is no encrypted data: the caller checked), and every card of a
  // protected category encrypted with the new one.
  auto pick = [&](const RecordWalk& w, CardConversion* how) {
    const uint8_t* b = w.bytes();
    const bool encrypted = GetU32(b + crd::kDataEncrypted) != 0 && oldKey != nullptr;
    const uint32_t category = GetU32(b + crd::kCategoryId);
    const bool protect =
        std::find(protectedCategories.begin(), protectedCategories.end(), category) != protectedCategories.end();
    how->from = encrypted ? oldKey : nullptr;
    how->to = protect ? newKey : nullptr;
    how->flag = protect ? 1 : 0;
    return encrypted || protect ? Rewrite::Convert : Rewrite::Skip;
  };
  bool unreadable = false;
  const bool ok = RewriteCards(pick, nullptr, &unreadable);
  // Encrypted data that could not be read whole (not a failed write).
  *undecryptable = !ok && unreadable && !changeFailed_;
  return ok;
}

bool WalletDocument::SetProtectionSteps(uint32_t categoryId, uint32_t flag, const Journal::Range* also) {
  if (!file_) return false;
  flag = flag != 0 ? 1 : 0;
  auto pick = [&](const RecordWalk& w, CardConversion* how) {
    const uint8_t* b = w.bytes();
    if ((categoryId != 0 && GetU32(b + crd::kCategoryId) != categoryId) || GetU32(b + crd::kDataEncrypted) == flag) {
      return Rewrite::Skip;
    }
    if (w.dataLength() > 0 && !hasKey_) return Rewrite::Refuse;
    // Both ways are the same cipher; the flag says which way the data goes.
    how->from = flag ? nullptr : key_.data();
    how->to = flag ? key_.data() : nullptr;
    how->flag = flag;
    return Rewrite::Convert;
  };
  bool unreadable = false;
  if (!RewriteCards(pick, also, &unreadable)) return false;
  TouchHeaderStep();
  return !changeFailed_;
}

uint32_t WalletDocument::MoveCard(uint32_t cardId, uint32_t categoryId) {
  if (!file_ || categoryId == 0) return 0;
  CategoryRecord target;
  if (!GetCategory(categoryId, &target)) return 0;
  CardRecord r;
  SecureBytes data;
  uint32_t length = 0;
  if (!ReadCard(cardId, &r, &data, &length)) return 0;
  // A block cut short would be stored shorter than the card says it is.
  if (length != r.dataLength) return 0;
  if (r.categoryId == categoryId) return cardId;
  if (target.protectedFlag != 0 && r.dataLength > 0 && !hasKey_) return 0;
  r.categoryId = categoryId;
  r.dataEncrypted = 0;  // the append encrypts for a protected category
  Change change(*this);
  const bool ok = SaveCard(r, length > 0 ? data.data() : nullptr) == cardId;
  return change.End(ok) ? cardId : 0;
}

int WalletDocument::SetProtection(uint32_t categoryId, uint32_t flag) {
  if (!file_) return 0;
  Change change(*this);
  return change.End(SetProtectionSteps(categoryId, flag)) ? 1 : 0;
}

}  // namespace sb
