#include "store/field_buffer.h"

#include <cstring>

#include "store/bytes.h"

namespace sb {

void FieldBuffer::Clear() {
  Release();
}

void FieldBuffer::Release() {
  if (!borrowed_) {
    SecureBytes().swap(owned_);  // frees (and so wipes) the storage
  }
  data_ = nullptr;
  readData_ = nullptr;
  length_ = 0;
  borrowed_ = false;
  capacity_ = 0;
}

void FieldBuffer::AttachForReading(const uint8_t* data, uint32_t length) {
  Release();
  readData_ = data;
  length_ = data ? length : 0;
  borrowed_ = true;
}

void FieldBuffer::AttachForWriting(uint8_t* data, uint32_t capacity) {
  Release();
  data_ = data;
  readData_ = data;
  capacity_ = data ? capacity : 0;
  borrowed_ = true;
}

bool FieldBuffer::Allocate(uint32_t capacity) {
  Release();
  try {
    owned_.assign(capacity, 0);
  } catch (...) {
    return false;
  }
  data_ = owned_.data();
  readData_ = data_;
  capacity_ = capacity;
  borrowed_ = false;
  return true;
}

bool FieldBuffer::AppendRaw(uint32_t key, const uint8_t* value, uint32_t size, bool textUnits) {
  if (size == 0) return true;
  if (data_ == nullptr) return false;
  const uint64_t padding = (4 - size % 4) % 4;
  const uint64_t need = 8 + static_cast<uint64_t>(size) + padding;
  if (need > static_cast<uint64_t>(capacity_ - length_)) return false;
  uint8_t* p = data_ + length_;
  PutU32(p, key);
  PutU32(p + 4, static_cast<uint32_t>(size + padding));
  if (textUnits) {
    // `value` holds char16_t units; store them little-endian.
    const char16_t* t = reinterpret_cast<const char16_t*>(value);
    PutText(p + 8, t, size / 2);
  } else {
    std::memcpy(p + 8, value, size);
  }
  std::memset(p + 8 + size, 0, static_cast<size_t>(padding));
  length_ += static_cast<uint32_t>(need);
  return true;
}

bool FieldBuffer::AppendText(uint32_t key, const std::u16string& text) {
  if (text.empty()) return true;
  // The text with its terminator; c_str() supplies the 0.
  const uint64_t size = 2 * (static_cast<uint64_t>(text.size()) + 1);
  if (size > 0xFFFFFFF0u) return false;
  return AppendRaw(key, reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(size),
                   true);
}

bool FieldBuffer::AppendText(uint32_t key, const char16_t* text) {
  if (text == nullptr) return true;
  return AppendText(key, std::u16string(text));
}

bool FieldBuffer::AppendInteger(uint32_t key, uint32_t value) {
  uint8_t v[4];
  PutU32(v, value);
  return AppendRaw(key, v, 4, false);
}

bool FieldBuffer::AppendBytes(uint32_t key, const void* data, uint32_t size) {
  if (size == 0) return true;
  if (data == nullptr) return false;
  return AppendRaw(key, static_cast<const uint8_t*>(data), size, false);
}

bool FieldBuffer::Find(uint32_t key, const uint8_t** value, uint32_t* length) const {
  if (readData_ == nullptr) return false;
  uint64_t off = 0;
  while (length_ - off >= 8) {
    const uint32_t k = GetU32(readData_ + off);
    const uint32_t len = GetU32(readData_ + off + 4);
    const uint64_t end = off + 8 + static_cast<uint64_t>(len);
    if (end > length_) return false;  // runs past the end: the walk stops
    if (k == key && len != 0) {
      if (value) *value = readData_ + off + 8;
      if (length) *length = len;
      return true;
    }
    off = end;
  }
  return false;
}

std::u16string FieldBuffer::TextOf(uint32_t key) const {
  const uint8_t* v = nullptr;
  uint32_t len = 0;
  if (!Find(key, &v, &len)) return std::u16string();
  std::u16string out;
  for (uint32_t i = 0; i + 1 < len; i += 2) {
    const char16_t c = static_cast<char16_t>(GetU16(v + i));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

uint32_t FieldBuffer::IntegerOf(uint32_t key) const {
  const uint8_t* v = nullptr;
  uint32_t len = 0;
  if (!Find(key, &v, &len) || len < 4) return 0;
  return GetU32(v);
}

}  // namespace sb
