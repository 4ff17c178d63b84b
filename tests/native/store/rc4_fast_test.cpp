// The unrolled RC4 against a plain byte-at-a-time implementation: every
// length and alignment of short blocks, calls that start at every position
// of the state, and a large buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/rc4.h"

namespace {

// The textbook cipher, one byte at a time with byte cells.
class PlainRc4 {
 public:
  PlainRc4(const uint8_t* key, size_t keySize) {
    for (int n = 0; n < 256; ++n) s_[n] = static_cast<uint8_t>(n);
    uint8_t j = 0;
    for (int n = 0; n < 256; ++n) {
      j = static_cast<uint8_t>(j + s_[n] + key[n % keySize]);
      std::swap(s_[n], s_[j]);
    }
  }
  void Crypt(uint8_t* data, size_t size) {
    for (size_t n = 0; n < size; ++n) {
      ++i_;
      j_ = static_cast<uint8_t>(j_ + s_[i_]);
      std::swap(s_[i_], s_[j_]);
      data[n] ^= s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
    }
  }

 private:
  uint8_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

const std::vector<uint8_t> kKey = Pattern(16, 7);

TEST(StoreRc4Fast, EveryShortLengthAtEveryAlignment) {
  const std::vector<uint8_t> plain = Pattern(128, 1);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t len = 0; len <= 100; ++len) {
      std::vector<uint8_t> ours = plain, want = plain;
      sb::Rc4Crypt(kKey.data(), kKey.size(), ours.data() + offset, len);
      PlainRc4(kKey.data(), kKey.size()).Crypt(want.data() + offset, len);
      // Also catches a write before or after the block.
      ASSERT_EQ(ours, want) << "offset " << offset << " length " << len;
    }
  }
}

// Successive calls on one object leave i at every value, so each call enters
// the unrolled part from a different place in the state (and sometimes not at
// all); the keystream must run on unbroken.
TEST(StoreRc4Fast, CallsOfEveryLengthContinueTheStream) {
  const std::vector<uint8_t> plain = Pattern(40000, 2);
  std::vector<uint8_t> ours = plain, want = plain;
  sb::Rc4 r(kKey.data(), kKey.size());
  size_t pos = 0;
  for (size_t len = 0; pos + len <= ours.size(); len = (len + 1) % 70) {
    r.Crypt(ours.data() + pos, len);
    pos += len;
  }
  PlainRc4(kKey.data(), kKey.size()).Crypt(want.data(), pos);
  EXPECT_EQ(ours, want);
}

TEST(StoreRc4Fast, LargeBufferWithKeysOfSeveralSizes) {
  const std::vector<uint8_t> plain = Pattern((1 << 20) + 13, 3);
  for (size_t keySize : {1, 5, 16, 256}) {
    const std::vector<uint8_t> key = Pattern(keySize, 11 + static_cast<uint32_t>(keySize));
    std::vector<uint8_t> ours = plain, want = plain;
    // Offset by 3 so neither the data nor the 16-byte groups are aligned.
    sb::Rc4Crypt(key.data(), key.size(), ours.data() + 3, ours.size() - 3);
    PlainRc4(key.data(), key.size()).Crypt(want.data() + 3, want.size() - 3);
    EXPECT_EQ(ours, want) << "key size " << keySize;
    // And back again.
    sb::Rc4Crypt(key.data(), key.size(), ours.data() + 3, ours.size() - 3);
    EXPECT_EQ(ours, plain) << "key size " << keySize;
  }
}

// The kept keystream gives what a fresh schedule gives for blocks shorter
// than, as long as and longer than what it keeps (also after it has grown),
// and follows a change of key.
TEST(StoreRc4Fast, KeptKeystreamMatchesAFreshScheduleForEveryBlock) {
  const size_t kept = sb::Rc4Stream::kKept;
  const std::vector<uint8_t> other = Pattern(16, 8);
  sb::Rc4Stream stream;
  struct Case {
    const std::vector<uint8_t>* key;
    size_t size;
  } cases[] = {{&kKey, 0},        {&kKey, 1},        {&kKey, 17},       {&kKey, 5000},
               {&kKey, 100},      {&kKey, kept},     {&kKey, kept + 1}, {&kKey, 3 * kept + 5},
               {&other, 33},      {&other, kept + 9}, {&kKey, 4096 * 3 + 1}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> plain = Pattern(c.size + 2, static_cast<uint32_t>(c.size));
    std::vector<uint8_t> ours = plain, want = plain;
    stream.Crypt(c.key->data(), c.key->size(), ours.data() + 1, c.size);
    PlainRc4(c.key->data(), c.key->size()).Crypt(want.data() + 1, c.size);
    ASSERT_EQ(ours, want) << "size " << c.size << (c.key == &other ? " (other key)" : "");
    // From one buffer into another: the same bytes, the input untouched.
    std::vector<uint8_t> out(plain.size(), 0xEE);
    stream.Crypt(c.key->data(), c.key->size(), plain.data() + 1, out.data() + 1, c.size);
    out.front() = want.front();
    out.back() = want.back();
    ASSERT_EQ(out, want) << "apart, size " << c.size;
  }
  stream.Clear();
  std::vector<uint8_t> ours = Pattern(40, 9), want = ours;
  stream.Crypt(other.data(), other.size(), ours.data(), ours.size());
  PlainRc4(other.data(), other.size()).Crypt(want.data(), want.size());
  EXPECT_EQ(ours, want);
}

}  // namespace
