#include "store/recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <new>
#include <vector>

#include "store/bytes.h"
#include "store/records.h"

namespace sb {
namespace {

constexpr size_t kBufferSize = 256 * 1024;

// A 256 KiB window over the source; refilled at the offset asked for when the
// bytes are not in it.
// Told before the window's bytes are replaced.
class RefillListener {
 public:
  virtual ~RefillListener() = default;
  virtual void BeforeRefill() = 0;
};

class SourceWindow {
 public:
  explicit SourceWindow(File& file) : file_(file), buffer_(kBufferSize) {}
  void SetListener(RefillListener* listener) { listener_ = listener; }

  // Makes [offset, offset + n) readable through Data(offset); n <= the buffer size.
  // False on a read error or when the file holds fewer bytes.
  bool Ensure(uint64_t offset, size_t n) {
    if (offset >= start_ && offset + n <= start_ + have_) return true;
    if (listener_ != nullptr) listener_->BeforeRefill();
    // Keep the bytes from keep_ on when they and the new ones fit, so the
    // record being measured need not be read twice.
    const uint64_t end = start_ + have_;
    size_t kept = 0;
    uint64_t from = offset;
    if (keep_ >= start_ && keep_ <= offset && keep_ < end && offset + n - keep_ <= buffer_.size()) {
      kept = static_cast<size_t>(end - keep_);
      std::memmove(buffer_.data(), buffer_.data() + (keep_ - start_), kept);
      from = keep_;
    }
    int64_t got = ReadFully(file_, from + kept, buffer_.data() + kept, buffer_.size() - kept);
    if (got < 0) {
      failed_ = true;
      have_ = 0;
      return false;
    }
    start_ = from;
    have_ = kept + static_cast<size_t>(got);
    bool ok = offset + n <= start_ + have_;
    if (!ok) failed_ = true;
    return ok;
  }
  // Bytes from here on are kept across refills while they fit.
  void Keep(uint64_t offset) { keep_ = offset; }
  const uint8_t* Data(uint64_t offset) const { return buffer_.data() + (offset - start_); }
  // Bytes readable from offset without a refill (offset inside the window).
  size_t Available(uint64_t offset) const {
    return offset >= start_ && offset < start_ + have_ ? static_cast<size_t>(start_ + have_ - offset)
                                                       : 0;
  }
  bool failed() const { return failed_; }

 private:
  File& file_;
  std::vector<uint8_t> buffer_;
  uint64_t start_ = 0;
  size_t have_ = 0;
  uint64_t keep_ = 0;
  bool failed_ = false;
  RefillListener* listener_ = nullptr;
};

// Sequential writes to the copy. Runs of source bytes that follow one another
// are written straight from the window, in one write per refill; changed
// records are written as they are.
class CopyWriter : public RefillListener {
 public:
  CopyWriter(File& file, uint64_t offset, SourceWindow& window)
      : file_(file), offset_(offset), window_(window) {
    window_.SetListener(this);
  }
  ~CopyWriter() override { window_.SetListener(nullptr); }
  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;

  // Source bytes [offset, offset + n), which the window holds now.
  void Source(uint64_t offset, size_t n) {
    if (offset != runEnd_) {
      FlushRun();
      runStart_ = runEnd_ = offset;
    }
    runEnd_ += n;
  }
  void Literal(const uint8_t* p, size_t n) {
    FlushRun();
    Put(p, n);
  }
  void BeforeRefill() override { FlushRun(); }
  bool Finish() {
    FlushRun();
    return !failed_ && file_.Flush();
  }
  bool failed() const { return failed_; }

 private:
  void FlushRun() {
    if (runEnd_ > runStart_) Put(window_.Data(runStart_), static_cast<size_t>(runEnd_ - runStart_));
    runStart_ = runEnd_;
  }
  void Put(const uint8_t* p, size_t n) {
    if (failed_) return;
    if (file_.WriteAt(offset_, p, n) != static_cast<int64_t>(n)) failed_ = true;
    offset_ += n;
  }

  File& file_;
  uint64_t offset_;
  SourceWindow& window_;
  uint64_t runStart_ = 0;
  uint64_t runEnd_ = 0;
  bool failed_ = false;
};

bool IsTag(uint32_t v) { return v == CATEGORY_TAG || v == CARD_TAG; }

// The bytes at even places of a word in memory (0, 2, 4, 6), whatever the
// byte order.
const uint64_t kEvenBytes = [] {
  const uint8_t bytes[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}();

// Whether any byte of w equals b.
inline bool HasByte(uint64_t w, uint8_t b) {
  const uint64_t ones = 0x0101010101010101ull;
  uint64_t x = w ^ (ones * b);
  return ((x - ones) & ~x & (ones * 0x80)) != 0;
}

// Finds tags at byte offsets below `limit` (size - 4). Remembers the last
// answer: no tag lies in [knownFrom, knownNext), so a search that starts
// before a known stretch stops at its start.
class TagFinder {
 public:
  TagFinder(SourceWindow& window, uint64_t limit) : window_(window), limit_(limit) {}

  // The first offset >= from (and < limit) holding a tag, or limit.
  uint64_t Next(uint64_t from) {
    if (known_ && from >= knownFrom_ && from <= knownNext_) return knownNext_;
    uint64_t end = known_ && from < knownFrom_ ? knownFrom_ : limit_;
    uint64_t found = Scan(from, end);
    if (found == end) found = (end == limit_) ? limit_ : knownNext_;
    known_ = true;
    knownFrom_ = from;
    knownNext_ = found;
    return found;
  }

 private:
  // The first tag at an offset in [from, end), or end.
  uint64_t Scan(uint64_t from, uint64_t end) {
    uint64_t i = from;
    while (i < end) {
      if (!window_.Ensure(i, 4)) return end;
      const uint8_t* p = window_.Data(i);
      size_t avail = window_.Available(i);
      // Offsets whose 4 bytes all lie in the window.
      uint64_t stop = std::min<uint64_t>(end, i + (avail - 3));
      size_t n = static_cast<size_t>(stop - i);
      size_t k = 0;
      // Both tags have 0x4F or 0xF4 as their second and third bytes, one of
      // which lies at an even distance from k: sixteen offsets from k are
      // passed over at once when none of the eight bytes at k + 2, k + 4,
      // ..., k + 16 holds either (the last one is at most offset n + 2,
      // inside the window).
      for (; k + 16 <= n; k += 16) {
        uint64_t a, b;
        std::memcpy(&a, p + k + 2, sizeof a);  // k + 2, k + 4, k + 6, k + 8 in its even bytes
        std::memcpy(&b, p + k + 9, sizeof b);  // k + 10, ..., k + 16 in its odd bytes
        const uint64_t w = (a & kEvenBytes) | (b & ~kEvenBytes);  // byte order does not matter here
        if (!HasByte(w, 0x4F) && !HasByte(w, 0xF4)) continue;
        for (size_t c = k; c < k + 16; ++c)
          if (IsTag(GetU32(p + c))) return i + c;
      }
      for (; k < n; ++k)
        if (IsTag(GetU32(p + k))) return i + k;
      i = stop;
    }
    return end;
  }

  SourceWindow& window_;
  uint64_t limit_;
  bool known_ = false;
  uint64_t knownFrom_ = 0;
  uint64_t knownNext_ = 0;
};

// Copies [offset, offset + n) of the source to the writer in pieces.
bool CopyRange(SourceWindow& window, CopyWriter& out, uint64_t offset, uint64_t n) {
  while (n > 0) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(n, kBufferSize));
    if (!window.Ensure(offset, piece)) return false;
    out.Source(offset, piece);
    if (out.failed()) return false;
    offset += piece;
    n -= piece;
  }
  return true;
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Mends in `header` what every wallet's header holds alike and what the
// salt and check a password writes prove; tells in `r` what it found. The
// salt and check themselves cannot be made again.
void RepairHeader(uint8_t header[kHeaderSize], RecoveryResult* r) {
  if (std::memcmp(header + hdr::kBanner, kBanner, kBannerCompared) != 0) {
    std::memcpy(header + hdr::kBanner, kBanner, kBannerSize);
    r->headerRepairs |= kRepairedBanner;
  }
  if (GetU32(header + hdr::kMagic1) != HEADER_MAGIC_1 || GetU32(header + hdr::kMagic2) != HEADER_MAGIC_2) {
    PutU32(header + hdr::kMagic1, HEADER_MAGIC_1);
    PutU32(header + hdr::kMagic2, HEADER_MAGIC_2);
    r->headerRepairs |= kRepairedSignatures;
  }
  const bool check = !AllZero(header + hdr::kSalt, hdr::kReserved3 - hdr::kSalt) && !AllZero(header + hdr::kVerifier, 16);
  if (!check) {
    r->passwordCheckLost = true;
  } else if (GetU32(header + hdr::kPasswordSet) != 1 || GetU32(header + hdr::kKeySize) != 128) {
    PutU32(header + hdr::kPasswordSet, 1);
    PutU32(header + hdr::kKeySize, 128);
    r->headerRepairs |= kRepairedPasswordFlag;
  }
}

// The n-th name tried for the copy: `first`, then with "-2", "-3", ...
// before its extension.
std::u16string NumberedName(const std::u16string& first, int n) {
  if (n == 1) return first;
  const size_t dot = first.find_last_of(u'.');
  std::u16string suffix = u"-";
  for (char c : std::to_string(n)) suffix.push_back(static_cast<char16_t>(c));
  return first.substr(0, dot) + suffix + first.substr(dot);
}

constexpr int kMostNames = 100;

}  // namespace

std::u16string RecoveryDestinationName(const std::u16string& source, const SystemTime& local) {
  size_t slash = source.find_last_of(u"\\/");
  size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  std::u16string folder = source.substr(0, nameStart);
  std::u16string name = source.substr(nameStart);
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);

  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d%02d-%02d%02d%02d.wal", local.month, local.day,
                local.hour, local.minute, local.second);
  std::u16string result = folder + name;
  for (const char* p = stamp; *p != 0; ++p) result.push_back(static_cast<char16_t>(*p));
  return result;
}

RecoveryResult RunRecovery(const std::u16string& source, FileSystem& fs) {
  RecoveryResult r;
  // The wallet as the next open will see it: an interrupted change that
  // its journal can undo is undone in memory, never on the original.
  std::unique_ptr<File> in = OpenWalletView(fs, source, &r.journal);
  int64_t size = in != nullptr ? in->Size() : -1;
  if (size < 0) {
    r.status = RecoveryStatus::SourceFailed;
    return r;
  }

  // The copy is written under a working name and renamed once it is whole on
  // the storage, so a copy cut short never passes for a finished one.
  // An existing file is never replaced: the next free name is taken (two
  // copies made in one second). The working name is made exclusively and
  // cannot be guessed.
  const std::u16string first = RecoveryDestinationName(source, NowLocal());
  int tried = 1;
  r.destination = first;
  while (fs.Exists(r.destination) && tried < kMostNames) r.destination = NumberedName(first, ++tried);
  std::u16string partial;
  std::unique_ptr<File> out =
      fs.Exists(r.destination) ? nullptr : CreateUniqueBeside(fs, r.destination, u"-partial-", &partial);
  if (out == nullptr) {
    r.status = RecoveryStatus::DestinationFailed;
    return r;
  }
  auto discard = [&](RecoveryStatus status) {
    out.reset();
    fs.Remove(partial);
    r.status = status;
    return r;
  };

  try {
    uint8_t header[kHeaderSize];
    if (ReadFully(*in, 0, header, kHeaderSize) != static_cast<int64_t>(kHeaderSize))
      return discard(RecoveryStatus::HeaderFailed);
    RepairHeader(header, &r);
    if (out->WriteAt(0, header, kHeaderSize) != static_cast<int64_t>(kHeaderSize))
      return discard(RecoveryStatus::HeaderFailed);
    uint32_t highestId = 0;

    SourceWindow window(*in);
    CopyWriter writer(*out, kHeaderSize, window);
    const uint64_t fileSize = static_cast<uint64_t>(size);
    const uint64_t limit = fileSize - 4;  // a tag in the last 4 bytes is not examined
    TagFinder tags(window, limit);

    uint64_t pos = tags.Next(0);
    while (pos < limit) {
      if (!window.Ensure(pos, 4)) break;
      uint32_t tag = GetU32(window.Data(pos));
      window.Keep(pos);
      uint64_t next = tags.Next(pos + 4);
      uint64_t span = (next < limit ? next : fileSize) - pos;
      uint64_t advance = 1;
      if (tag == CATEGORY_TAG) {
        if (span == kRecordSize) {
          if (!window.Ensure(pos, 8)) break;
          highestId = std::max(highestId, GetU32(window.Data(pos) + 4));
          if (!CopyRange(window, writer, pos, kRecordSize)) break;
          ++r.categories;
          advance = kRecordSize;
        } else {
          ++r.damaged;
        }
      } else if (span < kRecordSize) {
        ++r.damaged;
      } else {
        if (!window.Ensure(pos, kRecordSize)) break;
        highestId = std::max(highestId, GetU32(window.Data(pos) + 4));
        uint64_t dataLength = span - kRecordSize;
        if (GetU32(window.Data(pos) + crd::kDataLength) == dataLength) {
          writer.Source(pos, kRecordSize);
        } else {
          ++r.damaged;
          uint8_t record[kRecordSize];
          std::memcpy(record, window.Data(pos), kRecordSize);
          // A stretch longer than a u32 cannot be one card's data: keep what fits.
          if (dataLength > 0xFFFFFFFFull) dataLength = 0xFFFFFFFFull;
          PutU32(record + crd::kDataLength, static_cast<uint32_t>(dataLength));
          writer.Literal(record, kRecordSize);
        }
        if (!CopyRange(window, writer, pos + kRecordSize, dataLength)) break;
        ++r.cards;
        advance = kRecordSize + dataLength;
      }
      pos = tags.Next(pos + advance);
    }
    if (window.failed()) return discard(RecoveryStatus::ReadFailed);
    // The counter at or above every id kept, so no id is handed out twice.
    if (GetU32(header + hdr::kIdCounter) < highestId) {
      PutU32(header + hdr::kIdCounter, highestId);
      r.headerRepairs |= kRepairedIdCounter;
      if (out->WriteAt(hdr::kIdCounter, header + hdr::kIdCounter, 4) != 4) return discard(RecoveryStatus::WriteFailed);
    }
    if (writer.failed() || !writer.Finish()) return discard(RecoveryStatus::WriteFailed);
  } catch (const std::bad_alloc&) {
    return discard(RecoveryStatus::ReadFailed);
  }
  out.reset();
  // A name taken meanwhile (another copy made at once) moves to the next.
  while (!fs.RenameNew(partial, r.destination)) {
    if (!fs.Exists(r.destination) || tried >= kMostNames) return discard(RecoveryStatus::DestinationFailed);
    r.destination = NumberedName(first, ++tried);
  }
  fs.FlushFolder(r.destination);
  r.status = RecoveryStatus::Done;
  return r;
}

}  // namespace sb
