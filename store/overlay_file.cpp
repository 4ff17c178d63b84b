// A file seen through changes kept in memory. See overlay_file.h.
#include "store/overlay_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sb {

// A missing base, or one whose size cannot be had, is seen as an empty file. The base's size is
// asked for only here.
OverlayFile::OverlayFile(std::unique_ptr<File> base) : base_(std::move(base)) {
  const int64_t n = base_ ? base_->Size() : -1;
  size_ = n > 0 ? static_cast<uint64_t>(n) : 0;
  baseLimit_ = size_;
}

// Returns null when memory runs out or the base cannot be read in full; a page that failed to load
// is not kept, so a later call tries again. Bytes past `baseLimit_` stay zero: with a limit of
// 5000, page 1 takes 904 bytes from the base.
SecureBytes* OverlayFile::Page(uint64_t page) {
  auto it = pages_.find(page);
  if (it != pages_.end()) return &it->second;
  SecureBytes bytes;
  try {
    bytes.assign(kPage, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const uint64_t start = page * kPage;
  if (start < baseLimit_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPage, baseLimit_ - start));
    if (ReadFully(*base_, start, bytes.data(), want) != static_cast<int64_t>(want)) return nullptr;
  }
  try {
    return &pages_.emplace(page, std::move(bytes)).first->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Reads are cut at the current size, and at or past the end give 0. Pages not in the map are read
// without being added to it. A failed base read gives -1, even if earlier pieces were already
// copied.
int64_t OverlayFile::ReadAt(uint64_t offset, void* buf, size_t size) {
  if (offset >= size_) return 0;
  size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  uint8_t* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    const uint64_t page = at / kPage;
    const size_t in = static_cast<size_t>(at % kPage);
    const size_t n = std::min<size_t>(size - done, static_cast<size_t>(kPage) - in);
    auto it = pages_.find(page);
    if (it != pages_.end()) {
      std::memcpy(out + done, it->second.data() + in, n);
    } else {
      // The base's bytes up to where a cut took them away; zeros after.
      const size_t fromBase = at < baseLimit_ ? static_cast<size_t>(std::min<uint64_t>(n, baseLimit_ - at)) : 0;
      if (fromBase > 0 && ReadFully(*base_, at, out + done, fromBase) != static_cast<int64_t>(fromBase)) return -1;
      std::memset(out + done + fromBase, 0, n - fromBase);
    }
    done += n;
  }
  return static_cast<int64_t>(done);
}

int64_t OverlayFile::WriteAt(uint64_t offset, const void* buf, size_t size) {
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    const size_t within = static_cast<size_t>(at % kPage);
    const size_t n = std::min<size_t>(size - done, static_cast<size_t>(kPage) - within);
    SecureBytes* p = Page(at / kPage);
    if (!p) return done > 0 ? static_cast<int64_t>(done) : -1;
    std::memcpy(p->data() + within, in + done, n);
    done += n;
  }
  changed_ = true;
  // A write past the end makes the file grow, and the gap reads as zeros.
  size_ = std::max<uint64_t>(size_, offset + size);
  return static_cast<int64_t>(done);
}

bool OverlayFile::Truncate(uint64_t size) {
  changed_ = true;
  if (size < size_) {
    // Bytes past the cut read as zeros if the file grows again.
    baseLimit_ = std::min(baseLimit_, size);
    // Only the page containing the cut can survive. Cutting to 5000 keeps page 1 with its bytes
    // from 904 on zeroed, and drops page 2 and later; a cut at 8192 drops page 2 whole.
    for (auto it = pages_.lower_bound(size / kPage); it != pages_.end();) {
      const uint64_t start = it->first * kPage;
      if (start >= size) {
        it = pages_.erase(it);
      } else {
        std::memset(it->second.data() + (size - start), 0, static_cast<size_t>(kPage - (size - start)));
        ++it;
      }
    }
  }
  // Growing needs no pages, as ReadAt supplies the zeros.
  size_ = size;
  return true;
}

}  // namespace sb
