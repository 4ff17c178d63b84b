/*
 * Converts peer file names, peer file lines, device ids and device records between values and
 * their text or byte forms. The parsers write their outputs only after every check has passed, so
 * a false result leaves the caller's variables unchanged. Device names go through CutDeviceName
 * both when a line is read and when a record is built.
 */
#include "beam/loopback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/bytes.h"

namespace sb {

std::string PeerFileName(uint32_t id, const std::string& service) {
  char hex[9];
  // The fixed width puts the dash at index 8, where ParsePeerFileName looks for it: id 0x1A and
  // service "X" give "0000001a-X.peer".
  std::snprintf(hex, sizeof hex, "%08x", id);
  return std::string(hex) + "-" + service + ".peer";
}

bool ValidServiceName(const std::string& s) {
  if (s.empty() || s.size() > 24) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool ParsePeerFileName(const std::string& name, uint32_t* id, std::string* service) {
  const std::string suffix = ".peer";
  // At least 15 characters: 8 digits, the dash, one service character and the suffix. This keeps
  // the length passed to substr below from wrapping.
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

std::string PeerFileLine(int port, const std::string& deviceName) {
  return "port=" + std::to_string(port) + " name=" + deviceName + "\n";
}

bool ParsePeerFileLine(const std::string& text, int* port, std::string* deviceName) {
  if (text.size() > kPeerLineMax || text.compare(0, 5, "port=") != 0) return false;
  size_t i = 5;
  long v = 0;
  size_t digits = 0;
  // Six digits at most keep `v` small; a seventh stays unread and fails the " name=" test.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6) {
    v = v * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || v < 1 || v > 65535) return false;
  if (text.compare(i, 6, " name=") != 0) return false;
  i += 6;
  size_t end = text.find('\n', i);
  // A line without its newline is refused, so one cut short is not taken for a whole one.
  if (end == std::string::npos) return false;
  *port = static_cast<int>(v);
  *deviceName = CutDeviceName(text.substr(i, end - i));
  return true;
}

std::string ServiceFromField(const char* field, size_t size) {
  // A field filled to its last byte needs no terminator.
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
  // Digits are checked first because strtoull would also take spaces and a sign. A bare "0x" is
  // read as decimal and fails at the x.
  for (const char* q = p; *q; ++q) {
    bool ok = base == 16 ? std::strchr("0123456789abcdefABCDEF", *q) != nullptr : (*q >= '0' && *q <= '9');
    if (!ok) return false;
  }
  unsigned long long v = std::strtoull(p, nullptr, base);
  if (v == 0 || v > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

std::string CutDeviceName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == 0) c = ' ';
  if (s.size() <= kIrdaMaxDeviceName) return s;
  // `s[n]` is the first byte to be dropped. While it is a UTF-8 continuation byte the cut moves
  // back, so a character across the limit goes whole.
  size_t n = kIrdaMaxDeviceName;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

void PutDeviceRecord(uint8_t* p, uint32_t id, const std::string& name) {
  // Clearing first leaves zeros after a short name; `p` must have room for the full record.
  std::memset(p, 0, kIrdaDeviceRecordSize);
  PutU32(p, id);
  std::string cut = CutDeviceName(name);
  std::memcpy(p + 4, cut.data(), cut.size());
}

}  // namespace sb
