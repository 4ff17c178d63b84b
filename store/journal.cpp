#include "store/journal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "store/bytes.h"
#include "store/clock.h"
#include "store/md5.h"
#include "store/secure.h"

namespace sb {
namespace {

constexpr uint8_t kMagic[8] = {'W', 'A', 'L', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kHeaderBytes = 48;
constexpr size_t kRecordHead = 32;
constexpr uint32_t kRecordTag = 0x4A524543u;
constexpr uint32_t kVersion = 1;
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

}  // namespace

std::u16string JournalPath(const std::u16string& walletPath) { return walletPath + u"-journal"; }

void SetJournalEnabledForTesting(bool enabled) { g_enabled.store(enabled); }
bool JournalEnabled() { return g_enabled.load(); }

Journal::Journal(FileSystem& fs, const std::u16string& walletPath, File& wallet, uint64_t originalSize)
    : fs_(fs), path_(JournalPath(walletPath)), wallet_(wallet), originalSize_(originalSize) {}

Journal::~Journal() {
  // A transaction still open could not be rolled back: its journal stays for
  // the next open. An idle journal holds only a blank header and goes.
  if (file_ && !active_) Close();
}

void Journal::Begin(uint64_t originalSize) {
  originalSize_ = originalSize;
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

// The digests of every record in the batch.
void DigestBatch(uint64_t nonce, uint8_t* batch, const std::vector<Piece>& pieces) {
  for (const Piece& piece : pieces) {
    uint8_t* rec = batch + piece.at;
    RecordDigest(nonce, rec, rec + kRecordHead, piece.size, rec + 16);
  }
}

}  // namespace

bool Journal::BeforeWrite(uint64_t offset, uint64_t size, bool flush) {
  if (!JournalEnabled()) return true;
  if (!active_ && !Start()) return false;
  const uint64_t end = std::min<uint64_t>(offset + size, originalSize_);
  bool added = false;
  try {
    SecureBytes batch;
    std::vector<Piece> pieces;
    uint64_t page = offset / kPage;
    while (offset < end && page * kPage < end) {
      // One record per piece of a run of pages not yet saved, gathered into a batch.
      pieces.clear();
      size_t batchSize = 0;
      while (page * kPage < end && batchSize < kBatchBytes) {
        if (saved_[static_cast<size_t>(page)]) {
          ++page;
          continue;
        }
        uint64_t last = page;
        while ((last + 1) * kPage < end && last + 1 - page < kPagesPerRecord &&
               !saved_[static_cast<size_t>(last + 1)]) {
          ++last;
        }
        Piece p;
        p.firstPage = page;
        p.lastPage = last;
        p.from = page * kPage;
        p.size = static_cast<size_t>(std::min<uint64_t>((last + 1) * kPage, originalSize_) - p.from);
        p.at = batchSize;
        batchSize += kRecordHead + p.size;
        pieces.push_back(p);
        page = last + 1;
      }
      if (pieces.empty()) break;
      batch.resize(batchSize);
      for (const Piece& p : pieces) {
        uint8_t* rec = batch.data() + p.at;
        PutU32(rec, kRecordTag);
        PutU32(rec + 4, static_cast<uint32_t>(p.size));
        PutU64(rec + 8, p.from);
        if (ReadFully(wallet_, p.from, rec + kRecordHead, p.size) != static_cast<int64_t>(p.size)) return false;
      }
      DigestBatch(nonce_, batch.data(), pieces);
      if (!WriteFully(*file_, journalSize_, batch.data(), batchSize)) return false;
      journalSize_ += batchSize;
      for (const Piece& p : pieces) {
        for (uint64_t q = p.firstPage; q <= p.lastPage; ++q) saved_[static_cast<size_t>(q)] = true;
      }
      added = true;
    }
  } catch (const std::bad_alloc&) {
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
  std::memcpy(header_, kMagic, sizeof kMagic);
  PutU64(header_ + 8, originalSize_);
  PutU64(header_ + 16, nonce_);
  PutU32(header_ + 24, kVersion);
  Md5Digest(header_, 32, header_ + 32);
  // The file stays open from one transaction to the next: records left by an
  // earlier one carry its nonce, so they fail their digest and end the reading.
  if (!file_) file_ = fs_.Open(path_, OpenMode::kCreateAlways);
  if (!file_) return false;
  active_ = true;
  flushed_ = false;
  if (!WriteFully(*file_, 0, header_, kHeaderBytes)) return false;
  journalSize_ = kHeaderBytes;
  return true;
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

JournalOutcome ApplyJournal(File& journal, File& wallet) {
  const int64_t size = journal.Size();
  if (size < 0) return JournalOutcome::Failed;
  uint8_t h[kHeaderBytes];
  uint8_t check[16];
  const int64_t got = size >= static_cast<int64_t>(kHeaderBytes) ? ReadFully(journal, 0, h, kHeaderBytes) : 0;
  if (got < 0) return JournalOutcome::Failed;
  bool valid = got == static_cast<int64_t>(kHeaderBytes) && std::memcmp(h, kMagic, sizeof kMagic) == 0;
  if (valid) {
    Md5Digest(h, 32, check);
    valid = std::memcmp(check, h + 32, 16) == 0 && GetU32(h + 24) == kVersion;
  }
  // Written before the wallet was touched, or already ended.
  if (!valid) return JournalOutcome::Discarded;
  const uint64_t originalSize = GetU64(h + 8);
  const uint64_t nonce = GetU64(h + 16);
  const uint64_t total = static_cast<uint64_t>(size);
  uint64_t pos = kHeaderBytes;
  try {
    SecureBytes data;
    while (pos + kRecordHead <= total) {
      uint8_t rec[kRecordHead];
      if (ReadFully(journal, pos, rec, kRecordHead) != static_cast<int64_t>(kRecordHead)) return JournalOutcome::Failed;
      const uint32_t n = GetU32(rec + 4);
      const uint64_t offset = GetU64(rec + 8);
      if (GetU32(rec) != kRecordTag || n > kPagesPerRecord * kPage || n > total - pos - kRecordHead ||
          offset > originalSize || n > originalSize - offset) {
        break;  // the end of what was flushed
      }
      data.resize(n);
      if (ReadFully(journal, pos + kRecordHead, data.data(), n) != static_cast<int64_t>(n)) return JournalOutcome::Failed;
      RecordDigest(nonce, rec, data.data(), n, check);
      if (std::memcmp(check, rec + 16, 16) != 0) break;
      if (!WriteFully(wallet, offset, data.data(), n)) return JournalOutcome::Failed;
      pos += kRecordHead + n;
    }
  } catch (const std::bad_alloc&) {
    return JournalOutcome::Failed;
  }
  if (!wallet.Truncate(originalSize) || !wallet.Flush()) return JournalOutcome::Failed;
  return JournalOutcome::RolledBack;
}

JournalOutcome RecoverJournal(FileSystem& fs, const std::u16string& walletPath, File& wallet) {
  const std::u16string path = JournalPath(walletPath);
  if (!fs.Exists(path)) return JournalOutcome::None;
  std::unique_ptr<File> file = fs.Open(path, OpenMode::kReadWriteExisting);
  if (!file) return JournalOutcome::Failed;
  const JournalOutcome r = ApplyJournal(*file, wallet);
  if (r == JournalOutcome::Failed) return r;
  // Emptied on the storage before it goes, so it is never applied twice.
  if (!file->Truncate(0) || !file->Flush()) return JournalOutcome::Failed;
  file.reset();
  fs.Remove(path);
  return r;
}

}  // namespace sb
