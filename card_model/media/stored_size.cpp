#include "card_model/media/stored_size.h"

#include <cstring>

namespace sb {
namespace {

uint32_t U32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool Starts(const uint8_t* data, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

// The wallet pads a file of `claimed` bytes to the next multiple of 4.
bool WithinPadding(uint64_t claimed, size_t size) { return claimed <= size && (claimed + 3) / 4 * 4 == size; }

}  // namespace

size_t OriginalFileSize(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return 0;
  auto zerosFrom = [&](uint64_t end) {
    for (size_t i = static_cast<size_t>(end); i < size; ++i) {
      if (data[i] != 0) return false;
    }
    return true;
  };
  if (Starts(data, size, "BM", 2) && size >= 6) {
    const uint64_t claimed = U32At(data + 2);
    if (WithinPadding(claimed, size) && zerosFrom(claimed)) return static_cast<size_t>(claimed);
    return size;
  }
  if (Starts(data, size, "RIFF", 4) && size >= 8) {
    const uint64_t claimed = 8ull + U32At(data + 4);
    if (WithinPadding(claimed, size) && zerosFrom(claimed)) return static_cast<size_t>(claimed);
    return size;
  }
  // PNG, JPEG, GIF and the rest say nowhere how long they are: a trailing
  // zero may be their own, so the padding stays.
  return size;
}

}  // namespace sb
