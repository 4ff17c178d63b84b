/*
 * Turns loopback beam peers into text and bytes and back, and computes the proof that both ends of
 * a connection know the listener's key. A listener's port, key and device name are written as one
 * line in a file whose name carries the id and service; a connector parses both to learn where to
 * connect and which key to use. The proof then runs in a fixed order: LoopbackHello,
 * LoopbackReply, LoopbackCheckReply, LoopbackCheckAnswer. LoopbackProofListener drives the
 * listener's half from bytes that may come in pieces. There are no sockets or files here, and the
 * parsers write their outputs only on success.
 */
#include "beam/loopback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "store/bytes.h"
#include "store/md5.h"
#include "store/secure.h"

namespace sb {

std::string PeerFileName(uint32_t id, const std::string& service) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", id);
  return std::string(hex) + "-" + service + ".peer";
}

// The allowed set has no '/', so a file name built from an accepted service stays a single path
// component.
bool ValidServiceName(const std::string& s) {
  if (s.empty() || s.size() > 24) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Accepts only the form PeerFileName writes: "0000002a-X.peer" gives id 42 and service "X".
// Upper-case hex is refused, so an id has just one spelling.
bool ParsePeerFileName(const std::string& name, uint32_t* id, std::string* service) {
  const std::string suffix = ".peer";
  if (name.size() < 9 + 1 + suffix.size() || name[8] != '-') return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    char c = name[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = (v << 4) | d;
  }
  std::string s = name.substr(9, name.size() - 9 - suffix.size());
  if (!ValidServiceName(s)) return false;
  *id = v;
  *service = s;
  return true;
}

namespace {

const char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The name goes in unchanged, so pass one that CutDeviceName has treated: a newline inside it
// would end the line early for the parser.
std::string PeerFileLine(int port, const LoopbackKey& key, const std::string& deviceName) {
  std::string hex;
  for (uint8_t b : key.bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return "port=" + std::to_string(port) + " key=" + hex + " name=" + deviceName + "\n";
}

bool ParsePeerFileLine(const std::string& text, int* port, LoopbackKey* key, std::string* deviceName) {
  if (text.size() > kPeerLineMax || text.compare(0, 5, "port=") != 0) return false;
  size_t i = 5;
  long v = 0;
  size_t digits = 0;
  // Stopping at six digits keeps v at 999999 or less, so it cannot overflow; a seventh digit then
  // fails the " key=" match.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6) {
    v = v * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || v < 1 || v > 65535) return false;
  if (text.compare(i, 5, " key=") != 0) return false;
  i += 5;
  // Checked before the loop because it indexes 32 characters without looking at the length again.
  if (text.size() < i + 2 * kLoopbackKeySize) return false;
  LoopbackKey k;
  for (size_t j = 0; j < kLoopbackKeySize; ++j) {
    int hi = HexDigit(text[i + 2 * j]), lo = HexDigit(text[i + 2 * j + 1]);
    if (hi < 0 || lo < 0) return false;
    k.bytes[j] = static_cast<uint8_t>(hi << 4 | lo);
  }
  i += 2 * kLoopbackKeySize;
  if (text.compare(i, 6, " name=") != 0) return false;
  i += 6;
  // The newline is required, so a line cut short is refused instead of yielding a partial name.
  size_t end = text.find('\n', i);
  if (end == std::string::npos) return false;
  *port = static_cast<int>(v);
  *key = k;
  *deviceName = CutDeviceName(text.substr(i, end - i));
  return true;
}

void RandomLoopbackBytes(uint8_t* out, size_t n) {
  std::random_device rd;
  // Each draw fills four bytes, lowest first; the inner bound stops a last partial group at n.
  for (size_t i = 0; i < n; i += 4) {
    uint32_t r = rd();
    for (size_t j = 0; j < 4 && i + j < n; ++j) out[i + j] = static_cast<uint8_t>(r >> (8 * j));
  }
}

namespace {

constexpr uint8_t kHelloMagic[4] = {'S', 'B', 'L', '1'};

// HMAC-MD5 (RFC 2104) of label, nonceC, nonceL under the 16-byte key.
void ProofMac(const LoopbackKey& key, char label, const uint8_t* nonceC, const uint8_t* nonceL,
              uint8_t out[kLoopbackMacSize]) {
  uint8_t pad[64];
  Md5 inner;
  std::memset(pad, 0x36, sizeof pad);
  // The key fills 16 of the 64 block bytes; the rest keep the plain pad value, which equals XOR
  // with HMAC's zero padding.
  for (size_t i = 0; i < kLoopbackKeySize; ++i) pad[i] ^= key.bytes[i];
  inner.Update(pad, sizeof pad);
  // Label and nonces have fixed lengths, so they can be joined without separators and still be
  // read only one way.
  inner.Update(&label, 1);
  inner.Update(nonceC, kLoopbackNonceSize);
  inner.Update(nonceL, kLoopbackNonceSize);
  uint8_t innerDigest[16];
  inner.Final(innerDigest);
  Md5 outer;
  std::memset(pad, 0x5c, sizeof pad);
  for (size_t i = 0; i < kLoopbackKeySize; ++i) pad[i] ^= key.bytes[i];
  outer.Update(pad, sizeof pad);
  outer.Update(innerDigest, sizeof innerDigest);
  outer.Final(out);
  // The pad is the key XOR a known constant, so leaving it on the stack would leave the key there
  // too.
  WipeMemory(pad, sizeof pad);
  WipeMemory(innerDigest, sizeof innerDigest);
}

}  // namespace

void LoopbackHello(const uint8_t nonceC[kLoopbackNonceSize], uint8_t out[kLoopbackHelloSize]) {
  std::memcpy(out, kHelloMagic, 4);
  std::memcpy(out + 4, nonceC, kLoopbackNonceSize);
}

bool LoopbackReply(const LoopbackKey& key, const uint8_t hello[kLoopbackHelloSize],
                   const uint8_t nonceL[kLoopbackNonceSize], uint8_t out[kLoopbackReplySize]) {
  if (std::memcmp(hello, kHelloMagic, 4) != 0) return false;
  std::memcpy(out, nonceL, kLoopbackNonceSize);
  ProofMac(key, 'L', hello + 4, nonceL, out + kLoopbackNonceSize);
  return true;
}

bool LoopbackCheckReply(const LoopbackKey& key, const uint8_t nonceC[kLoopbackNonceSize],
                        const uint8_t reply[kLoopbackReplySize], uint8_t answer[kLoopbackAnswerSize]) {
  uint8_t expected[kLoopbackMacSize];
  // The reply begins with the listener's nonce, so the reply pointer serves as nonceL; the MAC to
  // compare follows 16 bytes later.
  ProofMac(key, 'L', nonceC, reply, expected);
  if (!EqualBytes(expected, reply + kLoopbackNonceSize, kLoopbackMacSize)) return false;
  ProofMac(key, 'C', nonceC, reply, answer);
  return true;
}

bool LoopbackCheckAnswer(const LoopbackKey& key, const uint8_t hello[kLoopbackHelloSize],
                         const uint8_t nonceL[kLoopbackNonceSize], const uint8_t answer[kLoopbackAnswerSize]) {
  uint8_t expected[kLoopbackMacSize];
  // Computed over the nonce this listener chose for the connection, so an answer made for a
  // different nonce does not match.
  ProofMac(key, 'C', hello + 4, nonceL, expected);
  return EqualBytes(expected, answer, kLoopbackMacSize);
}

LoopbackProofListener::LoopbackProofListener(const LoopbackKey& key) : key_(key) {
  RandomLoopbackBytes(nonce_, sizeof nonce_);
}

LoopbackProofListener::~LoopbackProofListener() { WipeMemory(&key_, sizeof key_); }

// Asks first for the rest of the 20-byte hello, then for the 16-byte answer: 20 at the start, 8
// after 12 bytes, 16 after 20, and 0 after 36.
size_t LoopbackProofListener::Want() const {
  if (failed_) return 0;
  if (got_ < kLoopbackHelloSize) return kLoopbackHelloSize - got_;
  return kLoopbackHelloSize + kLoopbackAnswerSize - got_;
}

// Failure is final: later calls keep returning Failed. Since n may not exceed Want(), one call
// cannot run past the end of the hello, so the exact test for 20 bytes below catches that step,
// and in_ cannot overflow.
LoopbackProofListener::Step LoopbackProofListener::Feed(const uint8_t* data, size_t n) {
  if (failed_ || n > Want()) {
    failed_ = true;
    return Step::Failed;
  }
  std::memcpy(in_ + got_, data, n);
  got_ += n;
  if (got_ == kLoopbackHelloSize) {
    if (LoopbackReply(key_, in_, nonce_, reply_)) return Step::Reply;
    failed_ = true;
    return Step::Failed;
  }
  if (got_ == sizeof in_) {
    if (LoopbackCheckAnswer(key_, in_, nonce_, in_ + kLoopbackHelloSize)) return Step::Proven;
    failed_ = true;
    return Step::Failed;
  }
  return Step::More;
}

// A field with no NUL is taken whole, so it need not be terminated.
std::string ServiceFromField(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != 0) ++n;
  return std::string(field, n);
}

bool ParseDeviceId(const std::string& text, uint32_t* id) {
  if (text.empty() || text.size() > 12) return false;
  const char* p = text.c_str();
  int base = 10;
  if (text.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // The characters are checked first because strtoull itself would accept leading spaces and a
  // sign, and would stop quietly at trailing junk.
  for (const char* q = p; *q; ++q) {
    bool ok = base == 16 ? std::strchr("0123456789abcdefABCDEF", *q) != nullptr : (*q >= '0' && *q <= '9');
    if (!ok) return false;
  }
  // At most 12 characters fit 64 bits in either base, so the range test sees the true value. The
  // base is explicit, so "010" is ten, not octal.
  unsigned long long v = std::strtoull(p, nullptr, base);
  if (v == 0 || v > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

// Line breaks and NULs become spaces, since the name must fit on one peer line and in a NUL-ended
// field.
std::string CutDeviceName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == 0) c = ' ';
  if (s.size() <= kIrdaMaxDeviceName) return s;
  // s[n] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves back: 20
  // ASCII letters and a two-byte character make 22 bytes, so n goes from 21 to 20 and the whole
  // character is left out.
  size_t n = kIrdaMaxDeviceName;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

void PutDeviceRecord(uint8_t* p, uint32_t id, const std::string& name) {
  // Zeroing first ends the name with a NUL, as it fills at most 21 of its 22 bytes, and clears the
  // two reserved bytes.
  std::memset(p, 0, kIrdaDeviceRecordSize);
  PutU32(p, id);
  std::string cut = CutDeviceName(name);
  std::memcpy(p + 4, cut.data(), cut.size());
}

}  // namespace sb
