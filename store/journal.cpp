#include "store/journal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "store/bytes.h"
#include "store/clock.h"
#include "store/md5.h"
#include "store/overlay_file.h"
#include "store/records.h"
#include "store/secure.h"

namespace sb {
namespace {

constexpr uint8_t kMagic[8] = {'W', 'A', 'L', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kHeaderBytes = 96;
constexpr size_t kHeaderDigested = 80;
// Header offsets.
constexpr size_t kOriginalSizeAt = 8;
constexpr size_t kNonceAt = 16;
constexpr size_t kVersionAt = 24;
constexpr size_t kFirstSectorAt = 32;  // MD5 of the wallet's first sector before the change
constexpr size_t kStampAt = 48;        // the last-change time the change writes
constexpr size_t kSaltAt = 64;         // the wallet's salt before the change
constexpr size_t kNewSaltAt = 72;      // the salt a password change writes, or zeros
constexpr size_t kHeaderDigestAt = 80;
// The wallet's first sector holds its banner and last-change time; a sector
// reaches the storage whole or not at all.
constexpr size_t kFirstSector = 512;
constexpr size_t kLastChangeEnd = hdr::kLastChange + 16;
constexpr size_t kRecordHead = 32;
constexpr uint32_t kRecordTag = 0x4A524543u;
constexpr uint32_t kVersion = 2;
constexpr uint64_t kPage = 4096;
constexpr uint64_t kPagesPerRecord = 16;  // records of at most 64 KiB

std::atomic<bool> g_enabled{true};

// 16 random bytes drawn once per process: opening the random source costs
// more than a small change, and time and counter already differ per journal.
struct NonceSeed {
  uint8_t bytes[16] = {};
  NonceSeed() {
    try {
      std::random_device rd;
      for (int i = 0; i < 4; ++i) PutU32(bytes + 4 * i, rd());
    } catch (...) {
      // Time and counter still tell one journal from the next.
    }
  }
};

uint64_t MakeNonce() {
  static std::atomic<uint64_t> counter{0};
  static const NonceSeed seed;
  uint8_t in[32] = {};
  int64_t ft = 0;
  SystemTimeToFileTime(NowUtc(), &ft);
  PutU64(in, static_cast<uint64_t>(ft));
  PutU64(in + 8, counter.fetch_add(1) + 1);
  std::memcpy(in + 16, seed.bytes, sizeof seed.bytes);
  uint8_t digest[16];
  Md5Digest(in, sizeof in, digest);
  return GetU64(digest);
}

void RecordDigest(uint64_t nonce, const uint8_t head[16], const uint8_t* data, size_t n, uint8_t out[16]) {
  uint8_t nb[8];
  PutU64(nb, nonce);
  Md5 md5;
  md5.Update(nb, sizeof nb);
  md5.Update(head, 16);
  if (n > 0) md5.Update(data, n);
  md5.Final(out);
}

bool WriteFully(File& f, uint64_t offset, const uint8_t* buf, size_t size) {
  return f.WriteAt(offset, buf, size) == static_cast<int64_t>(size);
}

// MD5 of the first sector of `wallet` as it is now, cut to `originalSize`.
bool FirstSectorDigest(File& wallet, uint64_t originalSize, uint8_t out[16]) {
  uint8_t first[kFirstSector];
  const size_t want = static_cast<size_t>(std::min<uint64_t>(originalSize, kFirstSector));
  if (ReadFully(wallet, 0, first, want) != static_cast<int64_t>(want)) return false;
  Md5Digest(first, want, out);
  return true;
}

// Whether `wallet` is in a state the change a journal records could have
// left: its first sector as it was before the change, or carrying the
// change's own last-change time (every header the change writes carries it).
// Another wallet, a copy of this one put back, or a later state of it fails.
bool WalletFitsJournal(File& wallet, uint64_t originalSize, const uint8_t digest[16],
                       const SystemTime& stamp, const uint8_t salt[8], const uint8_t newSalt[8]) {
  const int64_t size = wallet.Size();
  if (size < 0) return false;
  if (static_cast<uint64_t>(size) >= hdr::kSalt + 8) {
    // The wallet's own salt (or the one its password change writes): two
    // wallets alike in all else are told apart by it. A creation's journal
    // holds zeros before the change (the new header's) and the new salt.
    uint8_t now[8];
    static const uint8_t kNone[8] = {};
    if (ReadFully(wallet, hdr::kSalt, now, sizeof now) != static_cast<int64_t>(sizeof now)) return false;
    if (std::memcmp(now, salt, 8) != 0 && (std::memcmp(newSalt, kNone, 8) == 0 || std::memcmp(now, newSalt, 8) != 0)) {
      return false;
    }
  } else if (originalSize >= kHeaderSize) {
    return false;  // a cut below the salt is never left: the cut pages are put back first
  }
  uint8_t first[kFirstSector];
  const size_t have = static_cast<size_t>(std::min<int64_t>(size, kFirstSector));
  if (ReadFully(wallet, 0, first, have) != static_cast<int64_t>(have)) return false;
  if (static_cast<uint64_t>(size) >= std::min<uint64_t>(originalSize, kFirstSector)) {
    uint8_t now[16];
    const size_t n = static_cast<size_t>(std::min<uint64_t>(originalSize, kFirstSector));
    Md5Digest(first, n, now);
    // A wallet that was empty matches any file on its first sector: only
    // its size then says it is untouched.
    if (std::memcmp(now, digest, 16) == 0 && (originalSize > 0 || size == 0)) return true;
  }
  // The banner comes first in every header the change writes; a header cut
  // before its last-change time (a creation cut short) is judged by it.
  const size_t banner = std::min<size_t>(have, kBannerCompared);
  if (std::memcmp(first, kBanner, banner) != 0) return false;
  if (have < kLastChangeEnd) return originalSize < kHeaderSize;
  return DecodeSystemTime(first + hdr::kLastChange) == stamp;
}

}  // namespace

std::u16string JournalPath(const std::u16string& walletPath) { return walletPath + u"-journal"; }

bool JournalNameFits(const std::u16string& walletPath) {
  const size_t slash = walletPath.find_last_of(u"/\\");
  const std::u16string name = JournalPath(slash == std::u16string::npos ? walletPath : walletPath.substr(slash + 1));
  size_t bytes = 0;  // as UTF-8, the longest of the hosts' spellings
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size()) {
      bytes += 4;
      ++i;
    } else {
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return bytes <= 255;
}

void SetJournalEnabledForTesting(bool enabled) { g_enabled.store(enabled); }
bool JournalEnabled() { return g_enabled.load(); }

Journal::Journal(FileSystem& fs, const std::u16string& walletPath, File& wallet, uint64_t originalSize)
    : fs_(fs), path_(JournalPath(walletPath)), wallet_(wallet), originalSize_(originalSize) {}

Journal::~Journal() {
  // A transaction still open could not be rolled back: its journal stays for
  // the next open. An idle journal holds only a blank header and goes.
  if (file_ && !active_) Close();
}

void Journal::Begin(uint64_t originalSize, const SystemTime& stamp) {
  originalSize_ = originalSize;
  stamp_ = stamp;
  std::memset(newSalt_, 0, sizeof newSalt_);
  active_ = false;
  flushed_ = false;
  journalSize_ = 0;
}

namespace {

// Pages of one journal record, and where the record goes in a batch.
struct Piece {
  uint64_t firstPage = 0;
  uint64_t lastPage = 0;
  uint64_t from = 0;  // wallet offset
  size_t size = 0;    // data bytes
  size_t at = 0;      // offset of the record in the batch
};

// Up to this many bytes of records are read, digested and written together.
constexpr size_t kBatchBytes = 2 * 1024 * 1024;

// The digests of every record in the batch, four records side by side: MD5
// dominates journaling a large range, and digests that do not depend on
// each other share the processor's lanes.
void DigestBatch(uint64_t nonce, uint8_t* batch, const std::vector<Piece>& pieces) {
  uint8_t nb[8];
  PutU64(nb, nonce);
  auto group = [&](size_t first, size_t count) {
    Md5 m[4];
    Md5* md[4] = {&m[0], &m[1], &m[2], &m[3]};
    const uint8_t* data[4] = {};
    size_t common = SIZE_MAX;
    for (size_t k = 0; k < count; ++k) {
      const uint8_t* rec = batch + pieces[first + k].at;
      m[k].Update(nb, sizeof nb);
      m[k].Update(rec, 16);
      data[k] = rec + kRecordHead;
      common = std::min(common, pieces[first + k].size);
    }
    if (count == 4) {
      Md5::UpdateFour(md, data, common);
    } else {
      m[0].Update(data[0], common);
    }
    for (size_t k = 0; k < count; ++k) {
      m[k].Update(data[k] + common, pieces[first + k].size - common);
      m[k].Final(batch + pieces[first + k].at + 16);
    }
  };
  size_t i = 0;
  for (; i + 4 <= pieces.size(); i += 4) group(i, 4);
  for (; i < pieces.size(); ++i) group(i, 1);
}

}  // namespace

bool Journal::BeforeWrite(uint64_t offset, uint64_t size, bool flush) {
  const Range one{offset, size};
  return BeforeWrites(&one, 1, flush);
}

bool Journal::BeforeWrites(const Range* ranges, size_t count, bool flush) {
  if (!JournalEnabled()) return true;
  if (!active_ && !Start()) return false;
  bool added = false;
  // One record per run of at most 16 pages not yet saved; records of every
  // range go into shared batches, each read, digested and written at once.
  std::vector<Piece> pieces;
  auto unmark = [&] {
    for (const Piece& p : pieces) {
      for (uint64_t q = p.firstPage; q <= p.lastPage; ++q) saved_[static_cast<size_t>(q)] = false;
    }
  };
  try {
    SecureBytes batch;
    size_t batchSize = 0;
    auto emit = [&] {
      if (pieces.empty()) return true;
      DigestBatch(nonce_, batch.data(), pieces);
      if (!WriteFully(*file_, journalSize_, batch.data(), batchSize)) {
        unmark();
        return false;
      }
      journalSize_ += batchSize;
      pieces.clear();
      batchSize = 0;
      added = true;
      return true;
    };
    for (size_t r = 0; r < count; ++r) {
      const uint64_t offset = ranges[r].offset;
      const uint64_t end = std::min<uint64_t>(offset + ranges[r].size, originalSize_);
      for (uint64_t page = offset / kPage; offset < end && page * kPage < end;) {
        if (saved_[static_cast<size_t>(page)]) {
          ++page;
          continue;
        }
        uint64_t last = page;
        while ((last + 1) * kPage < end && last + 1 - page < kPagesPerRecord &&
               !saved_[static_cast<size_t>(last + 1)]) {
          ++last;
        }
        if (batchSize >= kBatchBytes && !emit()) return false;
        Piece p;
        p.firstPage = page;
        p.lastPage = last;
        p.from = page * kPage;
        p.size = static_cast<size_t>(std::min<uint64_t>((last + 1) * kPage, originalSize_) - p.from);
        p.at = batchSize;
        // The batch only grows: each byte is read over, so none is filled twice.
        if (batch.size() < batchSize + kRecordHead + p.size) batch.resize(batchSize + kRecordHead + p.size);
        uint8_t* rec = batch.data() + p.at;
        PutU32(rec, kRecordTag);
        PutU32(rec + 4, static_cast<uint32_t>(p.size));
        PutU64(rec + 8, p.from);
        if (ReadFully(wallet_, p.from, rec + kRecordHead, p.size) != static_cast<int64_t>(p.size)) {
          unmark();
          return false;
        }
        pieces.push_back(p);
        // Marked at once, so a later range over the same page takes it no more.
        for (uint64_t q = page; q <= last; ++q) saved_[static_cast<size_t>(q)] = true;
        batchSize += kRecordHead + p.size;
        page = last + 1;
      }
    }
    if (!emit()) return false;
  } catch (const std::bad_alloc&) {
    unmark();  // pages gathered into a batch that was never written
    return false;
  }
  // Everything journaled is on the storage before the wallet is touched.
  if (added) flushed_ = false;
  if (flush && !flushed_) {
    if (!file_->Flush()) return false;
    flushed_ = true;
  }
  return true;
}

bool Journal::Start() {
  try {
    saved_.assign(static_cast<size_t>((originalSize_ + kPage - 1) / kPage), false);
  } catch (const std::bad_alloc&) {
    return false;
  }
  nonce_ = MakeNonce();
  std::memset(header_, 0, sizeof header_);
  std::memcpy(header_, kMagic, sizeof kMagic);
  PutU64(header_ + kOriginalSizeAt, originalSize_);
  PutU64(header_ + kNonceAt, nonce_);
  PutU32(header_ + kVersionAt, kVersion);
  if (!FirstSectorDigest(wallet_, originalSize_, header_ + kFirstSectorAt)) return false;
  EncodeSystemTime(stamp_, header_ + kStampAt);
  if (originalSize_ >= kHeaderSize &&
      ReadFully(wallet_, hdr::kSalt, header_ + kSaltAt, 8) != static_cast<int64_t>(8)) {
    return false;
  }
  std::memcpy(header_ + kNewSaltAt, newSalt_, sizeof newSalt_);
  Md5Digest(header_, kHeaderDigested, header_ + kHeaderDigestAt);
  // The file stays open from one transaction to the next (emptied at each
  // commit). It is made new, never through a link or over another file.
  if (!file_) {
    file_ = fs_.Open(path_, OpenMode::kCreateNew);
    // Its name is on the storage before the wallet is touched, so a power
    // cut cannot leave the changes without the journal that undoes them.
    if (!file_ || !fs_.FlushFolder(path_)) return false;
  }
  active_ = true;
  flushed_ = false;
  if (!WriteFully(*file_, 0, header_, kHeaderBytes)) return false;
  journalSize_ = kHeaderBytes;
  return true;
}

bool Journal::AllowSalt(const uint8_t salt[8]) {
  std::memcpy(newSalt_, salt, sizeof newSalt_);
  if (!active_ || !JournalEnabled()) return true;
  // The header already on file (a creation writes its first header before
  // it sets the password) learns the salt too; the flush before the wallet's
  // next write carries it to the storage first.
  std::memcpy(header_ + kNewSaltAt, newSalt_, sizeof newSalt_);
  Md5Digest(header_, kHeaderDigested, header_ + kHeaderDigestAt);
  flushed_ = false;
  return WriteFully(*file_, 0, header_, kHeaderBytes);
}

bool Journal::BeforeTruncate(uint64_t newSize) {
  if (newSize >= originalSize_) return BeforeWrite(originalSize_, 0);
  return BeforeWrite(newSize, originalSize_ - newSize);
}

bool Journal::Commit() {
  if (!wallet_.Flush()) return false;
  if (!active_) return true;
  // The change is done once the journal's blank header is on the storage.
  uint8_t blank[kHeaderBytes] = {};
  if (!WriteFully(*file_, 0, blank, sizeof blank) || !file_->Flush()) return false;
  active_ = false;
  // Then the pre-change bytes go: they may hold what the change encrypted.
  // The change stands whatever happens here.
  if (file_->Truncate(0)) file_->Flush();
  return true;
}

bool Journal::RollBack() {
  if (!JournalEnabled()) return true;  // nothing was kept to undo with
  if (!active_) return true;           // the wallet was never touched
  // The header may have been blanked by a commit that failed after it.
  if (!WriteFully(*file_, 0, header_, kHeaderBytes)) return false;
  if (ApplyJournal(*file_, wallet_) != JournalOutcome::RolledBack) return false;
  uint8_t blank[kHeaderBytes] = {};
  if (!WriteFully(*file_, 0, blank, sizeof blank) || !file_->Flush()) return false;
  active_ = false;
  return true;
}

void Journal::Close() {
  file_->Truncate(0);  // a journal left behind holds nothing
  file_.reset();
  fs_.Remove(path_);
}

namespace {

// One record of a journal as read back.
struct ReadRecord {
  uint64_t offset = 0;
  uint64_t at = 0;  // where its data lies in the journal
  uint32_t size = 0;
};

// Whether a wallet of `walletSize` can have been `originalSize` before the
// change: it was at least that large, or the change cut it and the records
// saved every page from the cut to the original end.
bool SizeExplained(uint64_t originalSize, uint64_t walletSize, std::vector<ReadRecord> records) {
  if (originalSize <= walletSize) return true;
  std::sort(records.begin(), records.end(),
            [](const ReadRecord& a, const ReadRecord& b) { return a.offset < b.offset; });
  uint64_t covered = walletSize / kPage * kPage;
  for (const ReadRecord& r : records) {
    if (r.offset > covered) break;
    covered = std::max(covered, r.offset + r.size);
  }
  return covered >= originalSize;
}

}  // namespace

JournalOutcome ApplyJournal(File& journal, File& wallet, bool checkWallet) {
  const int64_t size = journal.Size();
  if (size < 0) return JournalOutcome::Failed;
  uint8_t h[kHeaderBytes];
  uint8_t check[16];
  const int64_t got = size >= static_cast<int64_t>(kHeaderBytes) ? ReadFully(journal, 0, h, kHeaderBytes) : 0;
  if (got < 0) return JournalOutcome::Failed;
  bool valid = got == static_cast<int64_t>(kHeaderBytes) && std::memcmp(h, kMagic, sizeof kMagic) == 0;
  if (valid) {
    Md5Digest(h, kHeaderDigested, check);
    valid = std::memcmp(check, h + kHeaderDigestAt, 16) == 0 && GetU32(h + kVersionAt) == kVersion;
  }
  if (!valid) {
    // A journal of another format, or one whose header never reached the
    // storage whole: only the latter is known to record nothing.
    const bool foreign = got == static_cast<int64_t>(kHeaderBytes) && std::memcmp(h, kMagic, sizeof kMagic) == 0;
    return foreign ? JournalOutcome::KeptAside : JournalOutcome::Discarded;
  }
  const uint64_t originalSize = GetU64(h + kOriginalSizeAt);
  // A change starts on an empty file (a creation) or on a whole header.
  if (originalSize > 0 && originalSize < kHeaderSize) return JournalOutcome::KeptAside;
  const uint64_t nonce = GetU64(h + kNonceAt);
  const SystemTime stamp = DecodeSystemTime(h + kStampAt);
  if (checkWallet && !WalletFitsJournal(wallet, originalSize, h + kFirstSectorAt, stamp, h + kSaltAt, h + kNewSaltAt)) {
    return JournalOutcome::KeptAside;
  }
  const uint64_t total = static_cast<uint64_t>(size);
  const int64_t walletSize = wallet.Size();
  if (walletSize < 0) return JournalOutcome::Failed;
  std::vector<ReadRecord> records;
  try {
    SecureBytes data;
    // First every record is read and checked; nothing is applied unless all
    // that reached the storage is whole.
    uint64_t pos = kHeaderBytes;
    bool ended = false;
    while (pos + kRecordHead <= total) {
      uint8_t rec[kRecordHead];
      if (ReadFully(journal, pos, rec, kRecordHead) != static_cast<int64_t>(kRecordHead)) return JournalOutcome::Failed;
      const uint32_t n = GetU32(rec + 4);
      const uint64_t offset = GetU64(rec + 8);
      // A head that cannot be a record's ends the reading: nothing after it can be found.
      if (GetU32(rec) != kRecordTag || n > kPagesPerRecord * kPage || n > total - pos - kRecordHead ||
          offset > originalSize || n > originalSize - offset) {
        break;
      }
      data.resize(n);
      if (ReadFully(journal, pos + kRecordHead, data.data(), n) != static_cast<int64_t>(n)) return JournalOutcome::Failed;
      RecordDigest(nonce, rec, data.data(), n, check);
      if (std::memcmp(check, rec + 16, 16) != 0) {
        if (ended) break;
        // The end of what was flushed, unless whole records follow whose
        // pages the wallet no longer holds: then the change went on past
        // this record, which was damaged after it reached the storage.
        ended = true;
        pos += kRecordHead + n;
        continue;
      }
      ReadRecord r;
      r.offset = offset;
      r.at = pos + kRecordHead;
      r.size = n;
      if (ended) {
        SecureBytes now(n);
        const int64_t have = ReadFully(wallet, offset, now.data(), n);
        if (have < 0) return JournalOutcome::Failed;
        if (static_cast<uint32_t>(have) != n || !EqualBytes(now.data(), data.data(), n)) return JournalOutcome::Damaged;
      } else {
        records.push_back(r);
      }
      pos += kRecordHead + n;
    }
    // Anything larger would grow the wallet to a size no change left.
    if (!SizeExplained(originalSize, static_cast<uint64_t>(walletSize), records)) return JournalOutcome::KeptAside;
    for (const ReadRecord& r : records) {
      data.resize(r.size);
      if (ReadFully(journal, r.at, data.data(), r.size) != static_cast<int64_t>(r.size) ||
          !WriteFully(wallet, r.offset, data.data(), r.size)) {
        return JournalOutcome::Failed;
      }
    }
  } catch (const std::bad_alloc&) {
    return JournalOutcome::Failed;
  }
  if (!wallet.Truncate(originalSize) || !wallet.Flush()) return JournalOutcome::Failed;
  return JournalOutcome::RolledBack;
}

std::u16string KeptJournalPath(FileSystem& fs, const std::u16string& walletPath) {
  const std::u16string base = JournalPath(walletPath) + u"-kept";
  if (!fs.Exists(base)) return base;
  for (int i = 2; i < 1000; ++i) {
    std::u16string name = base + u"-";
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    if (!fs.Exists(name)) return name;
  }
  return std::u16string();
}

JournalOutcome RecoverJournal(FileSystem& fs, const std::u16string& walletPath, File& wallet,
                              std::u16string* keptAs) {
  const std::u16string path = JournalPath(walletPath);
  if (!fs.Exists(path)) return JournalOutcome::None;
  std::unique_ptr<File> file = fs.Open(path, OpenMode::kReadWriteExisting);
  JournalOutcome r = JournalOutcome::Failed;
  if (file) {
    r = ApplyJournal(*file, wallet, true);
  } else if (fs.Exists(path) && !fs.IsPlainFile(path)) {
    r = JournalOutcome::KeptAside;  // a link or no file at all: never opened, never applied
  }
  if (r == JournalOutcome::Failed || r == JournalOutcome::Damaged) return r;
  if (r == JournalOutcome::KeptAside) {
    // Not this wallet's: moved aside, never removed, so nothing is lost.
    file.reset();
    const std::u16string aside = KeptJournalPath(fs, walletPath);
    if (aside.empty() || !fs.Rename(path, aside) || !fs.FlushFolder(walletPath)) return JournalOutcome::Failed;
    if (keptAs) *keptAs = aside;
    return r;
  }
  // Emptied on the storage before it goes, so it is never applied twice.
  if (!file->Truncate(0) || !file->Flush()) return JournalOutcome::Failed;
  file.reset();
  fs.Remove(path);
  return r;
}

std::unique_ptr<File> OpenWalletView(FileSystem& fs, const std::u16string& walletPath, JournalOutcome* outcome) {
  *outcome = JournalOutcome::None;
  std::unique_ptr<File> file = fs.Open(walletPath, OpenMode::kReadShared);
  if (!file) return nullptr;
  const std::u16string path = JournalPath(fs.ResolvePath(walletPath));
  if (!fs.Exists(path)) return file;  // seen as it is: no overlay needed
  if (!fs.IsPlainFile(path)) {
    *outcome = JournalOutcome::KeptAside;
    return file;
  }
  std::unique_ptr<File> journal = fs.Open(path, OpenMode::kReadShared);
  std::unique_ptr<OverlayFile> view(new (std::nothrow) OverlayFile(std::move(file)));
  if (!view) return nullptr;
  *outcome = journal ? ApplyJournal(*journal, *view, true) : JournalOutcome::Failed;
  if (*outcome == JournalOutcome::Failed || *outcome == JournalOutcome::Damaged) return nullptr;
  return view;
}

}  // namespace sb
