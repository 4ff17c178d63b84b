#include "store/secure.h"

#include <cstring>

namespace sb {

void WipeMemory(void* p, size_t n) {
  if (n == 0) return;
  std::memset(p, 0, n);
  // The barrier tells the compiler the zeroed bytes may be read, so the
  // memset is never dropped as a dead store (a byte loop through a volatile
  // pointer cost more than the cipher on large buffers).
#if defined(__GNUC__) || defined(__clang__)
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
#endif
}

bool EqualBytes(const void* a, const void* b, size_t n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) diff = static_cast<uint8_t>(diff | (x[i] ^ y[i]));
  return diff == 0;
}

}  // namespace sb
