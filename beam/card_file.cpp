/*
 * Converts a wallet card to the bytes of a beamed file and such bytes back to a new card, and
 * provides a file system in memory to hold them. On receipt the file is parsed and its items
 * checked before SaveCard is reached, so a refused file leaves the wallet untouched.
 * MemoryFileSystem pairs each path with a shared buffer. An open MemoryFile holds its own
 * reference to that buffer, so it goes on working after its path is renamed or removed.
 */
#include "beam/card_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "store/wallet_check.h"

namespace sb {

int MakeBeamCardFile(WalletDocument& doc, uint32_t cardId, SecureBytes* out) {
  CardRecord record;
  SecureBytes data;
  uint32_t length = 0;
  if (doc.ReadCard(cardId, &record, &data, &length) != 1) return 0;
  // A data block cut short in the file travels as what the file holds.
  record.dataLength = length;
  try {
    return BuildBeamCardFile(record, length ? data.data() : nullptr, out) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

uint32_t StoreBeamCardFile(WalletDocument& doc, uint32_t categoryId, const uint8_t* file, size_t size,
                           BeamCardFileStatus* status, CardRecord* stored) {
  CardRecord record;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  *status = ParseBeamCardFile(file, size, &record, &data, &length);
  // From here on a 0 result with Ok in *status means that the wallet, not the file, was the
  // reason.
  if (*status != BeamCardFileStatus::Ok) return 0;
  // Stored only when the wallet check would find nothing wrong with it.
  if (length && !ItemsSound(data, length)) {
    *status = BeamCardFileStatus::DamagedItems;
    return 0;
  }
  // The tag, id and category are overwritten whatever the file held, so a sender can neither
  // replace an existing card nor choose the category.
  record.tag = CARD_TAG;
  record.id = 0;  // the wallet gives it a new one
  record.categoryId = categoryId;
  uint32_t id = doc.SaveCard(record, data);
  if (id && stored) {
    *stored = record;
    stored->id = id;
  }
  return id;
}

// ---- MemoryFileSystem -----------------------------------------------------------

namespace {

// 8 MiB. An announced size of 100 MiB reserves only this much, even under a higher file limit.
constexpr uint64_t kExpectedRoomMax = 8u << 20;

class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<SecureBytes> bytes, bool writable, size_t limit)
      : bytes_(std::move(bytes)), writable_(writable), limit_(limit) {}
  // Reads stop at the end of the file: 4 bytes asked at offset 8 of a 10-byte file give 2, and at
  // offset 10 give 0.
  int64_t ReadAt(uint64_t offset, void* buf, size_t size) override {
    if (offset >= bytes_->size()) return 0;
    size_t n = std::min<uint64_t>(size, bytes_->size() - offset);
    std::memcpy(buf, bytes_->data() + offset, n);
    return static_cast<int64_t>(n);
  }
  // Writes are cut at the limit: with a limit of 100, 5 bytes at offset 98 store 2 and return 2.
  // An offset beyond the limit fails with -1. Since n is at most limit_ - offset, the sum offset +
  // n cannot wrap.
  int64_t WriteAt(uint64_t offset, const void* buf, size_t size) override {
    if (!writable_ || offset > limit_) return -1;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, limit_ - offset));
    try {
      if (bytes_->size() < offset + n) bytes_->resize(static_cast<size_t>(offset + n));
    } catch (const std::bad_alloc&) {
      return -1;
    }
    std::memcpy(bytes_->data() + offset, buf, n);
    return static_cast<int64_t>(n);
  }
  // Sets the size either way, growing the file as well as cutting it.
  bool Truncate(uint64_t size) override {
    if (!writable_ || size > limit_) return false;
    bytes_->resize(static_cast<size_t>(size));
    return true;
  }
  bool Flush() override { return true; }
  int64_t Size() override { return static_cast<int64_t>(bytes_->size()); }
  void ExpectSize(uint64_t size) override {
    // The size comes from a peer: no more than a few pieces' worth of
    // memory on its word alone; beyond that the file grows as it is written.
    const uint64_t room = std::min<uint64_t>(std::min<uint64_t>(size, limit_), kExpectedRoomMax);
    // Reserving changes the capacity and not the size. A failure is ignored because WriteAt
    // enlarges the buffer itself.
    if (!writable_ || room <= bytes_->capacity()) return;
    try {
      bytes_->reserve(static_cast<size_t>(room));
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  std::shared_ptr<SecureBytes> bytes_;
  bool writable_;
  size_t limit_;
};

}  // namespace

// The pointer leads into files_, so adding or removing an entry makes it invalid.
MemoryFileSystem::Entry* MemoryFileSystem::Find(const std::u16string& path) {
  for (Entry& e : files_)
    if (e.path == path) return &e;
  return nullptr;
}

std::unique_ptr<File> MemoryFileSystem::Open(const std::u16string& path, OpenMode mode) {
  Entry* e = Find(path);
  switch (mode) {
    case OpenMode::kReadShared:
    case OpenMode::kReadWriteExisting:
      if (!e) return nullptr;
      break;
    case OpenMode::kCreateNew:
      if (e) return nullptr;
      [[fallthrough]];
    case OpenMode::kCreateAlways:
    case OpenMode::kReadWriteOpenOrCreate:
      if (!e) {
        files_.push_back({path, std::make_shared<SecureBytes>()});
        // Taken after push_back, which may have moved the entries.
        e = &files_.back();
      } else if (mode == OpenMode::kCreateAlways) {
        // Cleared in place, so files already open on this path see it become empty too.
        e->bytes->clear();
      }
      break;
  }
  return std::unique_ptr<File>(new MemoryFile(e->bytes, mode != OpenMode::kReadShared, limit_));
}

bool MemoryFileSystem::Rename(const std::u16string& from, const std::u16string& to) {
  Entry* e = Find(from);
  if (!e) return false;
  // This reference keeps the bytes alive while both entries are removed. A file already at the new
  // path is replaced.
  std::shared_ptr<SecureBytes> bytes = e->bytes;
  Remove(from);
  Remove(to);
  files_.push_back({to, bytes});
  return true;
}

bool MemoryFileSystem::Remove(const std::u16string& path) {
  auto it = std::find_if(files_.begin(), files_.end(), [&](const Entry& e) { return e.path == path; });
  if (it == files_.end()) return false;
  files_.erase(it);
  return true;
}

bool MemoryFileSystem::Exists(const std::u16string& path) { return Find(path) != nullptr; }

// Shares the live buffer rather than a copy, so later writes to the file show through it.
std::shared_ptr<SecureBytes> MemoryFileSystem::Get(const std::u16string& path) {
  Entry* e = Find(path);
  return e ? e->bytes : nullptr;
}

// Makes a new buffer, so files already open on this path keep the old bytes.
void MemoryFileSystem::Put(const std::u16string& path, const uint8_t* data, size_t size) {
  Remove(path);
  files_.push_back({path, std::make_shared<SecureBytes>(data, data + size)});
}

}  // namespace sb
