// The file layer's portable helpers.
#include "store/file_io.h"

namespace sb {

int64_t ReadFully(File& file, uint64_t offset, void* buf, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(buf);
  size_t total = 0;
  while (total < size) {
    const int64_t n = file.ReadAt(offset + total, out + total, size - total);
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(total);
}

}  // namespace sb
