// OverlayFile: a file seen through changes kept in memory. Reads give the
// base file's bytes with the overlay's writes and truncations on top; the
// base is never written. Used to see a wallet as its journal would leave it
// (a read-only open, the check, the recovery copy) without touching it.
//
// Memory: the pages written (4096 bytes each) stay in memory, wiped when
// the overlay goes. Ownership: the overlay owns its base. Threads: one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "store/file_io.h"
#include "store/secure.h"

namespace sb {

class OverlayFile : public File {
 public:
  explicit OverlayFile(std::unique_ptr<File> base);
  int64_t ReadAt(uint64_t offset, void* buf, size_t size) override;
  int64_t WriteAt(uint64_t offset, const void* buf, size_t size) override;
  bool Truncate(uint64_t size) override;
  bool Flush() override { return true; }
  int64_t Size() override { return static_cast<int64_t>(size_); }

  // Whether anything was written or cut.
  bool changed() const { return changed_; }

 private:
  static constexpr uint64_t kPage = 4096;
  SecureBytes* Page(uint64_t page);  // the page, copied from the base at its first write

  std::unique_ptr<File> base_;
  uint64_t size_ = 0;
  uint64_t baseLimit_ = 0;  // base bytes from here on were cut away
  bool changed_ = false;
  std::map<uint64_t, SecureBytes> pages_;
};

}  // namespace sb
