// Memory for secrets: passwords converted to bytes, keys, digests and
// decrypted card data. WipeMemory clears bytes in a way the compiler cannot
// drop as a dead store; SecureBytes is a byte vector whose storage is wiped
// whenever it is freed (destruction, reallocation, shrink_to_fit); SecureArray
// is a fixed array wiped on destruction.
//
// Ownership: as std::vector / std::array. Threads: as std::vector.
// Allocation failure throws std::bad_alloc like any vector; the store catches
// it at its boundary and reports 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace sb {

void WipeMemory(void* p, size_t n);

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    WipeMemory(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const WipingAllocator<U>&) const noexcept { return false; }
};

using SecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

template <size_t N>
struct SecureArray {
  uint8_t bytes[N] = {};
  SecureArray() = default;
  SecureArray(const SecureArray& o) { for (size_t i = 0; i < N; ++i) bytes[i] = o.bytes[i]; }
  SecureArray& operator=(const SecureArray& o) {
    for (size_t i = 0; i < N; ++i) bytes[i] = o.bytes[i];
    return *this;
  }
  ~SecureArray() { WipeMemory(bytes, N); }
  uint8_t* data() { return bytes; }
  const uint8_t* data() const { return bytes; }
  static constexpr size_t size() { return N; }
  uint8_t& operator[](size_t i) { return bytes[i]; }
  const uint8_t& operator[](size_t i) const { return bytes[i]; }
};

// Compares n bytes in time that does not depend on where they differ.
bool EqualBytes(const void* a, const void* b, size_t n);

}  // namespace sb
