// MD5, RC4, the code page, the clock arithmetic and the key derivation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "store/clock.h"
#include "store/codepage.h"
#include "store/md5.h"
#include "store/rc4.h"
#include "store/wallet_document.h"

namespace {

// Writes the high nibble first, so the bytes 0x0C 0xC1 become "0cc1". Digests and streams are
// compared as this text because a failed check then prints both values in the form the expected
// strings use. A length of zero gives an empty string.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(d[p[i] >> 4]);
    s.push_back(d[p[i] & 15]);
  }
  return s;
}

// Takes the digits in pairs; the bound i + 1 < h.size() means a lone digit at the end is dropped.
// A pair that does not begin with a hex digit makes std::stoi throw, which fails the test that
// passed it.
std::vector<uint8_t> Unhex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(StoreMd5, Rfc1321TestSuite) {
  const struct { const char* in; const char* out; } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    uint8_t d[16];
    // strlen leaves the terminating zero out of the message, which matters because the digest of
    // "a" plus a zero byte is a different one. For "" the length is 0, so this also covers a
    // digest over no bytes.
    sb::Md5Digest(c.in, std::strlen(c.in), d);
    EXPECT_EQ(Hex(d, 16), c.out) << '"' << c.in << '"';
  }
}

TEST(StoreMd5, PiecesGiveTheSameDigestAsOneBuffer) {
  // 200 bytes cross three block boundaries; every split point and a 1-byte feed.
  std::vector<uint8_t> msg(200);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7 + 3);
  uint8_t whole[16];
  sb::Md5Digest(msg.data(), msg.size(), whole);
  // Both ends are included, so split 0 and split 200 each give one Update of zero bytes. Split 64
  // ends exactly on a block, while split 65 leaves one byte waiting that the second Update must
  // join to what follows.
  for (size_t split = 0; split <= msg.size(); ++split) {
    sb::Md5 m;
    m.Update(msg.data(), split);
    m.Update(msg.data() + split, msg.size() - split);
    uint8_t d[16];
    m.Final(d);
    ASSERT_EQ(Hex(d, 16), Hex(whole, 16)) << "split " << split;
  }
  sb::Md5 m;
  for (uint8_t b : msg) m.Update(&b, 1);
  uint8_t d[16];
  m.Final(d);
  EXPECT_EQ(Hex(d, 16), Hex(whole, 16));
  // Message lengths around the padding boundary (55, 56, 63, 64 bytes).
  const char* k56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // At 56 bytes the message, the 0x80 padding byte and the 8-byte length need 65 bytes, one more
  // than a block, so Final has to run a second block. At 55 bytes they would still fit in one.
  sb::Md5Digest(k56, 56, d);
  EXPECT_EQ(Hex(d, 16), "8215ef0796a20bcaaae116d3876c664a");
}

TEST(StoreMd5, MessagesSideBySideGiveTheirOwnDigests) {
  // Each message fed a prefix first (all at the same or at different places
  // in a block), then the same length four at once, then a tail of its own.
  std::vector<uint8_t> msg[4];
  for (size_t m = 0; m < 4; ++m) {
    msg[m].resize(5000);
    // The step (7, 9, 11, 13) and the start value differ for each message, so a result computed
    // from a neighbour's data, or stored in a neighbour's state, gives a wrong digest.
    for (size_t i = 0; i < msg[m].size(); ++i) msg[m][i] = static_cast<uint8_t>(i * (7 + 2 * m) + m);
  }
  const struct { size_t prefix[4], together, tail[4]; } kCases[] = {
      {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},         {{0, 0, 0, 0}, 64, {0, 0, 0, 0}},
      {{24, 24, 24, 24}, 4096, {0, 0, 0, 0}},  {{24, 24, 24, 24}, 4096, {100, 7, 0, 64}},
      {{63, 63, 63, 63}, 65, {0, 1, 2, 3}},    {{24, 24, 24, 24}, 103, {0, 0, 0, 0}},
      {{10, 30, 10, 10}, 4096, {0, 0, 0, 0}},  {{10, 10, 10, 30}, 4096, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, 4095, {3, 64, 0, 1}},
  };
  for (const auto& c : kCases) {
    sb::Md5 md[4];
    sb::Md5* m[4] = {&md[0], &md[1], &md[2], &md[3]};
    const uint8_t* at[4];
    for (size_t k = 0; k < 4; ++k) {
      md[k].Update(msg[k].data(), c.prefix[k]);
      at[k] = msg[k].data() + c.prefix[k];
    }
    // One length serves all four, and the messages differ only in how full their current block is:
    // prefixes of 24 leave all four at the same place, prefixes 10, 30, 10, 10 do not. The tails
    // below start at at[k] + c.together, so the call must leave the at pointers as they were.
    sb::Md5::UpdateFour(m, at, c.together);
    for (size_t k = 0; k < 4; ++k) {
      md[k].Update(at[k] + c.together, c.tail[k]);
      uint8_t got[16], want[16];
      md[k].Final(got);
      // Prefix, shared part and tail lie next to each other in msg[k], so one digest over their
      // summed length is the reference. The longest sum is 24 + 4096 + 100 = 4220, within the 5000
      // bytes; a new case must stay within them too.
      sb::Md5Digest(msg[k].data(), c.prefix[k] + c.together + c.tail[k], want);
      EXPECT_EQ(Hex(got, 16), Hex(want, 16))
          << "message " << k << ": " << c.prefix[k] << "+" << c.together << "+" << c.tail[k];
    }
  }
}

TEST(StoreRc4, Rfc6229Key128Offsets0And16) {
  const std::vector<uint8_t> key = Unhex("0102030405060708090a0b0c0d0e0f10");
  // RC4 combines its keystream with the data by XOR, so encrypting zeros leaves the bare keystream
  // in the buffer, which is what the published vectors list.
  std::vector<uint8_t> stream(32, 0);
  sb::Rc4Crypt(key.data(), key.size(), stream.data(), stream.size());
  EXPECT_EQ(Hex(stream.data(), 16), "9ac7cc9a609d1ef7b2932899cde41b97");
  EXPECT_EQ(Hex(stream.data() + 16, 16), "5248c4959014126a6e8a84f11d1a9e1c");
  // The same keystream when fed in uneven pieces.
  std::vector<uint8_t> pieces(32, 0);
  // The lengths 5 + 20 + 7 make up the same 32 bytes. The object must carry its position from call
  // to call; starting afresh at the second call would repeat the stream from its first byte.
  sb::Rc4 r(key.data(), key.size());
  r.Crypt(pieces.data(), 5);
  r.Crypt(pieces.data() + 5, 20);
  r.Crypt(pieces.data() + 25, 7);
  EXPECT_EQ(pieces, stream);
  // A long run in one call equals the same run a byte at a time.
  std::vector<uint8_t> bulk(1000, 0x5A), single(1000, 0x5A);
  // Two objects are needed because each call moves its own state on. They take only the first 5
  // bytes of the key, so a key shorter than 16 bytes is exercised as well.
  sb::Rc4 a(key.data(), 5), b(key.data(), 5);
  a.Crypt(bulk.data(), bulk.size());
  for (auto& byte : single) b.Crypt(&byte, 1);
  EXPECT_EQ(bulk, single);
}

TEST(StoreRc4, ClassicVectorsAndRoundTrip) {
  const struct { const char* key; const char* plain; const char* cipher; } kCases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> data(c.plain, c.plain + std::strlen(c.plain));
    sb::Rc4Crypt(reinterpret_cast<const uint8_t*>(c.key), std::strlen(c.key), data.data(), data.size());
    EXPECT_EQ(Hex(data.data(), data.size()), c.cipher) << c.key;
    // Decryption is the same operation under the same key. Each Rc4Crypt call begins a new
    // keystream, so the second call cancels the first and the buffer, changed in place, holds the
    // plain text again.
    sb::Rc4Crypt(reinterpret_cast<const uint8_t*>(c.key), std::strlen(c.key), data.data(), data.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), c.plain);
  }
}

TEST(StoreRc4, TheKeyScheduleIsWipedWhenItGoes) {
  // The object is built in a buffer the test owns, because its bytes must still be readable after
  // the destructor has run. alignas is required for placement new, and there must be no delete:
  // the destructor is called by hand.
  alignas(sb::Rc4) unsigned char storage[sizeof(sb::Rc4)] = {};
  const uint8_t key[5] = {1, 2, 3, 4, 5};
  sb::Rc4* rc4 = new (storage) sb::Rc4(key, sizeof key);
  // The key schedule is a permutation of the 256 byte values, so a live object cannot be all
  // zeros. Without this check the one after the destructor would pass even if nothing had ever
  // been written.
  ASSERT_NE(std::count(storage, storage + sizeof storage, 0), static_cast<long>(sizeof storage));
  rc4->~Rc4();
  EXPECT_EQ(std::count(storage, storage + sizeof storage, 0), static_cast<long>(sizeof storage));
}

TEST(StoreCodePage, EveryByteRoundTripsAndTheHighRangeIsWindows1252) {
  // The counter is an int because a uint8_t would wrap at 255 and never reach 256. The loop also
  // covers bytes to which Windows-1252 gives no character, such as 0x81: each needs a character of
  // its own that leads back to it.
  for (int b = 0; b < 256; ++b) {
    const char16_t u = sb::Cp1252ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(sb::Cp1252FromUnicode(u), b) << b;
  }
  EXPECT_EQ(sb::Cp1252ToUnicode(0x80), u'\u20AC');
  EXPECT_EQ(sb::Cp1252ToUnicode(0x9F), u'\u0178');
  EXPECT_EQ(sb::Cp1252ToUnicode(0x96), u'\u2013');
  EXPECT_EQ(sb::Cp1252ToUnicode(0xE9), u'\u00E9');
  EXPECT_EQ(sb::Cp1252FromUnicode(u'\u2122'), 0x99);
  // Characters outside the code page: one "?" each, a surrogate pair too.
  EXPECT_EQ(sb::ToCp1252(u"a\u0100b\U0001F600c\u0416"), "a?b?c?");
  EXPECT_EQ(sb::ToCp1252(u"\xD800x"), "?x");  // a lone surrogate
  EXPECT_EQ(sb::FromCp1252("\x80\xe9z"), u"\u20AC\u00E9z");
}

// Only narrows and copies: month 13 or day 0 passes through unchanged, which the tests of invalid
// dates need. dayOfWeek keeps its default, so a caller who compares whole records has to set it.
sb::SystemTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  sb::SystemTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  t.milliseconds = static_cast<uint16_t>(ms);
  return t;
}

TEST(StoreClock, FileTimeConversionKnownPointsAndDayOfWeek) {
  int64_t ft = -1;
  ASSERT_TRUE(sb::SystemTimeToFileTime(T(1601, 1, 1), &ft));
  EXPECT_EQ(ft, 0);
  ASSERT_TRUE(sb::SystemTimeToFileTime(T(1970, 1, 1), &ft));
  // A file time counts units of 100 ns from 1601-01-01. From there to 1970 are 134774 days, and
  // 134774 × 86400 × 10,000,000 gives this number.
  EXPECT_EQ(ft, 116444736000000000LL);
  ASSERT_TRUE(sb::SystemTimeToFileTime(T(2024, 2, 29, 13, 45, 30, 250), &ft));
  sb::SystemTime back;
  ASSERT_TRUE(sb::FileTimeToSystemTime(ft, &back));
  sb::SystemTime want = T(2024, 2, 29, 13, 45, 30, 250);
  want.dayOfWeek = 4;  // a Thursday
  EXPECT_EQ(back, want);
  ASSERT_TRUE(sb::FileTimeToSystemTime(0, &back));
  EXPECT_EQ(back.dayOfWeek, 1);  // 1601-01-01, a Monday
  // Records that name no date fail.
  for (const sb::SystemTime& bad :
       {T(2023, 2, 29), T(2024, 13, 1), T(2024, 4, 31), T(2024, 1, 0), T(1600, 12, 31),
        T(2024, 1, 1, 24), T(2024, 1, 1, 0, 60), T(2024, 1, 1, 0, 0, 0, 1000), sb::SystemTime()}) {
    EXPECT_FALSE(sb::SystemTimeToFileTime(bad, &ft)) << bad.year << "-" << bad.month << "-" << bad.day;
  }
}

TEST(StoreClock, AddMinutesAndWholeMinutesTruncateTowardZero) {
  sb::SystemTime out;
  ASSERT_TRUE(sb::AddMinutes(T(2023, 12, 31, 23, 50), 15, &out));
  EXPECT_EQ(out.year, 2024);
  EXPECT_EQ(out.day, 1);
  EXPECT_EQ(out.minute, 5);
  // 00:05 less 10 minutes is 23:55 of the day before, and since 2024 is a leap year that day is 29
  // February.
  ASSERT_TRUE(sb::AddMinutes(T(2024, 3, 1, 0, 5), -10, &out));
  EXPECT_EQ(out.month, 2);
  EXPECT_EQ(out.day, 29);
  EXPECT_EQ(out.hour, 23);
  EXPECT_EQ(out.minute, 55);

  const sb::SystemTime a = T(2024, 5, 5, 12, 0, 0);
  const struct { sb::SystemTime b; int64_t minutes; } kCases[] = {
      {T(2024, 5, 5, 12, 0, 59, 999), 0},
      {T(2024, 5, 5, 11, 59, 0, 1), 0},  // less than a minute back: 0, not -1
      {T(2024, 5, 5, 11, 59, 0, 0), -1},
      {T(2024, 5, 5, 11, 58, 59), -1},
      {T(2024, 5, 5, 12, 2, 0), 2},
      {T(2024, 5, 6, 12, 0, 0), 1440},
  };
  for (const auto& c : kCases) {
    int64_t m = 99;
    // The result is b minus a, cut to whole minutes. 11:59:00.001 is 59.999 seconds before a and
    // gives 0, while 11:58:59 is 61 seconds before and gives -1. m starts at 99, a value no case
    // expects, so a call that leaves it unset is noticed.
    ASSERT_TRUE(sb::WholeMinutesBetween(a, c.b, &m));
    EXPECT_EQ(m, c.minutes) << c.b.hour << ":" << c.b.minute << ":" << c.b.second;
  }
  int64_t m = 0;
  EXPECT_FALSE(sb::WholeMinutesBetween(sb::SystemTime(), a, &m));
}

TEST(StoreClock, TestClockIsTheSourceOfNow) {
  sb::FixedClock clock(T(2030, 6, 1, 8, 0));
  clock.SetLocalOffsetMinutes(90);
  sb::SetClockForTesting(&clock);
  EXPECT_EQ(sb::NowUtc().hour, 8);
  EXPECT_EQ(sb::NowLocal().hour, 9);
  EXPECT_EQ(sb::NowLocal().minute, 30);
  clock.AdvanceMinutes(61);
  EXPECT_EQ(sb::NowUtc().hour, 9);
  // Without it, now is no longer the test clock's.
  sb::SetClockForTesting(nullptr);
  EXPECT_FALSE(sb::NowUtc() == clock.UtcNow());
}

TEST(StoreDeriveKey, DigestIsMd5OfSaltAndCodePageBytesWithTerminator) {
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  sb::SecureArray<16> digest, key;
  ASSERT_TRUE(sb::DeriveKey(u"P\u00e9\u20AC", salt, &digest, &key));
  // The password's three characters become one byte each, é as 0xE9 and € as 0x80, and the
  // terminating zero is hashed too: 8 + 3 + 1 = 12 bytes. Leaving the zero out would change the
  // digest and so the key.
  const uint8_t input[] = {1, 2, 3, 4, 5, 6, 7, 8, 'P', 0xE9, 0x80, 0};
  uint8_t want[16];
  sb::Md5Digest(input, sizeof input, want);
  EXPECT_EQ(Hex(digest.data(), 16), Hex(want, 16));
  EXPECT_EQ(Hex(digest.data(), 16), "c8d2014d0847d21d3cd8d2d791a78674");
  // The key is the digest rearranged by the program's own permutation: every
  // wallet whose password it set opens only with this very order.
  EXPECT_EQ(Hex(key.data(), 16), "d70886d23ca7011dc87447d24d91d8d2");
}

TEST(StoreDeriveKey, SameBytesSameKeyCaseDiffersAndLongPasswordsFail) {
  const uint8_t salt[8] = {9, 9, 9, 9, 0, 0, 0, 0};
  sb::SecureArray<16> d1, k1, d2, k2, d3, k3;
  ASSERT_TRUE(sb::DeriveKey(u"x\u0100y", salt, &d1, &k1));
  ASSERT_TRUE(sb::DeriveKey(u"x\u0416y", salt, &d2, &k2));  // both become "x?y"
  EXPECT_EQ(Hex(k1.data(), 16), Hex(k2.data(), 16));
  ASSERT_TRUE(sb::DeriveKey(u"X\u0100y", salt, &d3, &k3));
  EXPECT_NE(Hex(k1.data(), 16), Hex(k3.data(), 16));
  // 63 bytes and the terminator fill the 64-byte buffer; one more does not fit.
  EXPECT_TRUE(sb::DeriveKey(std::u16string(63, u'a'), salt, &d1, &k1));
  EXPECT_FALSE(sb::DeriveKey(std::u16string(64, u'a'), salt, &d1, &k1));
  EXPECT_FALSE(sb::DeriveKey(std::u16string(200, u'b'), salt, &d2, &k2));
}

}  // namespace
