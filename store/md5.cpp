// MD5 after RFC 1321, with the 64 steps written out so the compiler keeps
// the state in registers.
#include "store/md5.h"

#include <cstring>

#include "store/bytes.h"
#include "store/secure.h"

namespace sb {
namespace {

// `c` must stay within 1 to 31, since a shift by 32 is undefined for a 32-bit word. The steps use
// 4 to 23.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// The 16 little-endian words of a block.
inline void LoadWords(uint32_t x[16], const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The host's byte order already matches the message's, so a plain copy gives the words. It also
  // lets `p` stand at any alignment.
  std::memcpy(x, p, 64);
#else
  for (int i = 0; i < 16; ++i) x[i] = GetU32(p + 4 * i);
#endif
}

// Picks bits: where x is 1 the result is y, because z ^ (y ^ z) = y, and where x is 0 it is z. G
// below is the same choice made by z between x and y.
#define SB_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SB_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define SB_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define SB_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Instead of moving the four words round after each step, the step table passes them in rotated
// roles, so only the word named first changes. The message words are taken from a local called
// `x`, which the surrounding function must provide.
#define SB_MD5_STEP(f, a, b, c, d, k, t, s) \
  a += f(b, c, d) + x[k] + (t);             \
  a = Rotl(a, s) + b;
// The 64 steps of a block: function, the roles of the four words, the
// message word, the constant and the rotation.
#define SB_MD5_ROUNDS(STEP) \
  STEP(SB_MD5_F, a, b, c, d, 0, 0xd76aa478, 7) \
  STEP(SB_MD5_F, d, a, b, c, 1, 0xe8c7b756, 12) \
  STEP(SB_MD5_F, c, d, a, b, 2, 0x242070db, 17) \
  STEP(SB_MD5_F, b, c, d, a, 3, 0xc1bdceee, 22) \
  STEP(SB_MD5_F, a, b, c, d, 4, 0xf57c0faf, 7) \
  STEP(SB_MD5_F, d, a, b, c, 5, 0x4787c62a, 12) \
  STEP(SB_MD5_F, c, d, a, b, 6, 0xa8304613, 17) \
  STEP(SB_MD5_F, b, c, d, a, 7, 0xfd469501, 22) \
  STEP(SB_MD5_F, a, b, c, d, 8, 0x698098d8, 7) \
  STEP(SB_MD5_F, d, a, b, c, 9, 0x8b44f7af, 12) \
  STEP(SB_MD5_F, c, d, a, b, 10, 0xffff5bb1, 17) \
  STEP(SB_MD5_F, b, c, d, a, 11, 0x895cd7be, 22) \
  STEP(SB_MD5_F, a, b, c, d, 12, 0x6b901122, 7) \
  STEP(SB_MD5_F, d, a, b, c, 13, 0xfd987193, 12) \
  STEP(SB_MD5_F, c, d, a, b, 14, 0xa679438e, 17) \
  STEP(SB_MD5_F, b, c, d, a, 15, 0x49b40821, 22) \
  STEP(SB_MD5_G, a, b, c, d, 1, 0xf61e2562, 5) \
  STEP(SB_MD5_G, d, a, b, c, 6, 0xc040b340, 9) \
  STEP(SB_MD5_G, c, d, a, b, 11, 0x265e5a51, 14) \
  STEP(SB_MD5_G, b, c, d, a, 0, 0xe9b6c7aa, 20) \
  STEP(SB_MD5_G, a, b, c, d, 5, 0xd62f105d, 5) \
  STEP(SB_MD5_G, d, a, b, c, 10, 0x02441453, 9) \
  STEP(SB_MD5_G, c, d, a, b, 15, 0xd8a1e681, 14) \
  STEP(SB_MD5_G, b, c, d, a, 4, 0xe7d3fbc8, 20) \
  STEP(SB_MD5_G, a, b, c, d, 9, 0x21e1cde6, 5) \
  STEP(SB_MD5_G, d, a, b, c, 14, 0xc33707d6, 9) \
  STEP(SB_MD5_G, c, d, a, b, 3, 0xf4d50d87, 14) \
  STEP(SB_MD5_G, b, c, d, a, 8, 0x455a14ed, 20) \
  STEP(SB_MD5_G, a, b, c, d, 13, 0xa9e3e905, 5) \
  STEP(SB_MD5_G, d, a, b, c, 2, 0xfcefa3f8, 9) \
  STEP(SB_MD5_G, c, d, a, b, 7, 0x676f02d9, 14) \
  STEP(SB_MD5_G, b, c, d, a, 12, 0x8d2a4c8a, 20) \
  STEP(SB_MD5_H, a, b, c, d, 5, 0xfffa3942, 4) \
  STEP(SB_MD5_H, d, a, b, c, 8, 0x8771f681, 11) \
  STEP(SB_MD5_H, c, d, a, b, 11, 0x6d9d6122, 16) \
  STEP(SB_MD5_H, b, c, d, a, 14, 0xfde5380c, 23) \
  STEP(SB_MD5_H, a, b, c, d, 1, 0xa4beea44, 4) \
  STEP(SB_MD5_H, d, a, b, c, 4, 0x4bdecfa9, 11) \
  STEP(SB_MD5_H, c, d, a, b, 7, 0xf6bb4b60, 16) \
  STEP(SB_MD5_H, b, c, d, a, 10, 0xbebfbc70, 23) \
  STEP(SB_MD5_H, a, b, c, d, 13, 0x289b7ec6, 4) \
  STEP(SB_MD5_H, d, a, b, c, 0, 0xeaa127fa, 11) \
  STEP(SB_MD5_H, c, d, a, b, 3, 0xd4ef3085, 16) \
  STEP(SB_MD5_H, b, c, d, a, 6, 0x04881d05, 23) \
  STEP(SB_MD5_H, a, b, c, d, 9, 0xd9d4d039, 4) \
  STEP(SB_MD5_H, d, a, b, c, 12, 0xe6db99e5, 11) \
  STEP(SB_MD5_H, c, d, a, b, 15, 0x1fa27cf8, 16) \
  STEP(SB_MD5_H, b, c, d, a, 2, 0xc4ac5665, 23) \
  STEP(SB_MD5_I, a, b, c, d, 0, 0xf4292244, 6) \
  STEP(SB_MD5_I, d, a, b, c, 7, 0x432aff97, 10) \
  STEP(SB_MD5_I, c, d, a, b, 14, 0xab9423a7, 15) \
  STEP(SB_MD5_I, b, c, d, a, 5, 0xfc93a039, 21) \
  STEP(SB_MD5_I, a, b, c, d, 12, 0x655b59c3, 6) \
  STEP(SB_MD5_I, d, a, b, c, 3, 0x8f0ccc92, 10) \
  STEP(SB_MD5_I, c, d, a, b, 10, 0xffeff47d, 15) \
  STEP(SB_MD5_I, b, c, d, a, 1, 0x85845dd1, 21) \
  STEP(SB_MD5_I, a, b, c, d, 8, 0x6fa87e4f, 6) \
  STEP(SB_MD5_I, d, a, b, c, 15, 0xfe2ce6e0, 10) \
  STEP(SB_MD5_I, c, d, a, b, 6, 0xa3014314, 15) \
  STEP(SB_MD5_I, b, c, d, a, 13, 0x4e0811a1, 21) \
  STEP(SB_MD5_I, a, b, c, d, 4, 0xf7537e82, 6) \
  STEP(SB_MD5_I, d, a, b, c, 11, 0xbd3af235, 10) \
  STEP(SB_MD5_I, c, d, a, b, 2, 0x2ad7d2bb, 15) \
  STEP(SB_MD5_I, b, c, d, a, 9, 0xeb86d391, 21)

// Takes whole blocks only: `p` must have blocks * 64 readable bytes. Counting the bytes and
// padding the end are left to Update and Final. The state stays in locals across all the blocks
// and is stored once at the end.
void Transform(uint32_t st[4], const uint8_t* p, size_t blocks) {
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
  uint32_t x[16];
  for (; blocks > 0; --blocks, p += 64) {
    LoadWords(x, p);
    // The state from before the block is added back after the 64 steps, so each block's result
    // depends on the whole chain before it.
    const uint32_t aa = a, bb = b, cc = c, dd = d;
    SB_MD5_ROUNDS(SB_MD5_STEP)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  WipeMemory(x, sizeof x);  // once per call: the words may be password bytes
  st[0] = a;
  st[1] = b;
  st[2] = c;
  st[3] = d;
}

#if defined(__GNUC__) || defined(__clang__)
#define SB_MD5_LANES 1
// Four messages a block at a time in the four lanes of a vector: the same
// steps, each on four words at once.
typedef uint32_t Lanes __attribute__((vector_size(16)));

inline Lanes RotlLanes(Lanes x, int c) { return (x << c) | (x >> (32 - c)); }

// The constant is a single number that the vector addition spreads over all four lanes; the cast
// gives it the lanes' element type.
#define SB_MD5_STEP4(f, a, b, c, d, k, t, s) \
  a += f(b, c, d) + x[k] + static_cast<uint32_t>(t); \
  a = RotlLanes(a, s) + b;

// Lane m belongs to message m throughout, so the four digests never mix. All four inputs must have
// blocks * 64 readable bytes, and as in Transform only the chaining words are updated, not any
// byte count.
void Transform4(uint32_t* const st[4], const uint8_t* const in[4], size_t blocks) {
  Lanes a = {st[0][0], st[1][0], st[2][0], st[3][0]};
  Lanes b = {st[0][1], st[1][1], st[2][1], st[3][1]};
  Lanes c = {st[0][2], st[1][2], st[2][2], st[3][2]};
  Lanes d = {st[0][3], st[1][3], st[2][3], st[3][3]};
  Lanes x[16];
  uint32_t w[4][16];
  for (size_t n = 0; n < blocks; ++n) {
    for (int m = 0; m < 4; ++m) LoadWords(w[m], in[m] + 64 * n);
    // Turns the words round: x[k] holds word k of all four messages, because a step uses the same
    // word number in every lane.
    for (int k = 0; k < 16; ++k) x[k] = Lanes{w[0][k], w[1][k], w[2][k], w[3][k]};
    const Lanes aa = a, bb = b, cc = c, dd = d;
    SB_MD5_ROUNDS(SB_MD5_STEP4)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  WipeMemory(x, sizeof x);
  WipeMemory(w, sizeof w);
  for (int m = 0; m < 4; ++m) {
    st[m][0] = a[m];
    st[m][1] = b[m];
    st[m][2] = c[m];
    st[m][3] = d[m];
  }
}

#undef SB_MD5_STEP4
#endif

#undef SB_MD5_F
#undef SB_MD5_G
#undef SB_MD5_H
#undef SB_MD5_I
#undef SB_MD5_STEP
#undef SB_MD5_ROUNDS

}  // namespace

Md5::~Md5() {
  WipeMemory(state_, sizeof state_);
  WipeMemory(block_, sizeof block_);
}

// The constructor starts here too. After Final the state is zeros rather than these starting
// words, so a reused object would give wrong digests without this call.
void Md5::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bytes_ = 0;
  std::memset(block_, 0, sizeof block_);
}

void Md5::Update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // How full `block_` is follows from the byte count alone, so it has to be read before the new
  // size is added.
  size_t used = static_cast<size_t>(bytes_ % 64);
  bytes_ += size;
  if (used > 0) {
    // Fills the open block first. With 60 bytes held and 100 coming, 4 complete it, the next 64
    // are hashed straight from the input and the last 32 are kept for later.
    size_t take = 64 - used < size ? 64 - used : size;
    std::memcpy(block_ + used, p, take);
    p += take;
    size -= take;
    used += take;
    // Still not full means the input is used up, and the bytes wait in `block_`.
    if (used < 64) return;
    Transform(state_, block_, 1);
  }
  if (size >= 64) {
    Transform(state_, p, size / 64);
    p += size / 64 * 64;
    size %= 64;
  }
  if (size > 0) std::memcpy(block_, p, size);
}

// The result is the same as four separate Update calls. Objects at different places in a block, or
// input too short to give a whole block after the lead, take the plain loop at the end.
void Md5::UpdateFour(Md5* const m[4], const uint8_t* const data[4], size_t size) {
#if defined(SB_MD5_LANES)
  const size_t used = static_cast<size_t>(m[0]->bytes_ % 64);
  // Bytes needed to reach the next block boundary. With 16 held and size 200 the lead is 48, two
  // blocks go through the lanes, and 24 bytes remain for the last Update.
  const size_t lead = used > 0 ? 64 - used : 0;
  bool together = size >= lead + 64;
  for (int i = 1; i < 4; ++i) together = together && static_cast<size_t>(m[i]->bytes_ % 64) == used;
  if (together) {
    const size_t blocks = (size - lead) / 64;
    const uint8_t* at[4];
    uint32_t* st[4];
    for (int i = 0; i < 4; ++i) {
      // Afterwards no object has a partly filled block, so its state can be handed to the lanes
      // directly.
      m[i]->Update(data[i], lead);
      at[i] = data[i] + lead;
      st[i] = m[i]->state_;
    }
    Transform4(st, at, blocks);
    for (int i = 0; i < 4; ++i) {
      // Transform4 does not touch the counts. They must be right before the Update below, which
      // finds its place in the block from them, and for the length that Final appends.
      m[i]->bytes_ += blocks * 64;
      m[i]->Update(at[i] + blocks * 64, (size - lead) % 64);
    }
    return;
  }
#endif
  for (int i = 0; i < 4; ++i) m[i]->Update(data[i], size);
}

void Md5::Final(uint8_t digest[16]) {
  // One 0x80 byte and then zeros. The longest padding is 64 bytes, when 56 are already in the
  // block.
  uint8_t pad[72] = {0x80};
  // Taken before the padding goes in, because Update counts the padding bytes as well.
  const uint64_t bits = bytes_ * 8;
  const size_t used = static_cast<size_t>(bytes_ % 64);
  // Leaves exactly 8 bytes of a block for the length. With 55 bytes used the padding is 1 byte;
  // with 60 it is 60, running into a further block.
  const size_t padLen = used < 56 ? 56 - used : 120 - used;
  Update(pad, padLen);
  uint8_t len[8];
  PutU64(len, bits);
  // This fills the last block, so Update transforms it at once and the state is complete when the
  // digest is read.
  Update(len, 8);
  for (int i = 0; i < 4; ++i) PutU32(digest + 4 * i, state_[i]);
  WipeMemory(state_, sizeof state_);
  WipeMemory(block_, sizeof block_);
  bytes_ = 0;
}

void Md5Digest(const void* data, size_t size, uint8_t digest[16]) {
  Md5 m;
  m.Update(data, size);
  m.Final(digest);
}

}  // namespace sb
