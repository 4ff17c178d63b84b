/*
 * Recognises pictures and RIFF waves from their leading bytes and walks their headers without
 * decoding anything. ProbePicture clears the result, then chooses one format routine by signature,
 * and each routine checks the size before it reads a field. ProbeWave walks chunks the same way
 * but reports only yes or no. The return value decides: a false one can still leave some fields of
 * the result filled in.
 */
#include "platform/media_probe.h"

#include <cstring>

namespace sb {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// The length test comes first, so memcmp never reads past a short buffer.
bool Starts(const uint8_t* d, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(d, magic, n) == 0;
}

bool ProbeBmp(const uint8_t* d, size_t size, PictureProbe* out) {
  // 26 bytes are the 14-byte file header plus the 12-byte core header, the smallest pair accepted.
  if (size < 26) return false;
  const uint32_t pixelsAt = Le32(d + 10);
  const uint32_t header = Le32(d + 14);
  uint64_t w, h;
  uint32_t bits, compression = 0;
  if (header == 12) {  // the old core header: 16-bit sizes
    w = Le16(d + 18);
    h = Le16(d + 20);
    bits = Le16(d + 24);
  } else {
    if (header < 40 || size < 14 + 40) return false;
    const int32_t sw = static_cast<int32_t>(Le32(d + 18));
    const int32_t sh = static_cast<int32_t>(Le32(d + 22));
    // A negative height marks rows stored top-down; only its magnitude is kept, so -480 gives 480.
    if (sw <= 0 || sh == 0 || sh == INT32_MIN) return false;
    w = static_cast<uint64_t>(sw);
    h = static_cast<uint64_t>(sh < 0 ? -static_cast<int64_t>(sh) : sh);
    bits = Le16(d + 28);
    compression = Le32(d + 30);
  }
  if (w == 0 || h == 0 || bits == 0 || bits > 32) return false;
  // 14ull makes the sum 64-bit, so a header length near 4 GiB cannot wrap round to a small number.
  if (14ull + header > size || pixelsAt > size) return false;
  // Uncompressed rows (and bit fields) must all be there; run-length data
  // cannot be measured from the header and is left to the decoder.
  if (compression == 0 || compression == 3) {
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
    // 16 bytes. With both sides below 2^31 and at most 32 bits a pixel, stride * h fits in 64
    // bits.
    const uint64_t stride = ((w * bits + 31) / 32) * 4;
    if (pixelsAt + stride * h > size) return false;
  }
  out->format = PictureFormat::Bmp;
  out->width = static_cast<uint32_t>(w);
  out->height = static_cast<uint32_t>(h);
  return true;
}

bool ProbePng(const uint8_t* d, size_t size, PictureProbe* out) {
  // Signature, then the IHDR chunk first: length 13, type, width, height.
  if (size < 8 + 8 + 13 || Be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  out->format = PictureFormat::Png;
  out->width = Be32(d + 16);
  out->height = Be32(d + 20);
  return out->width != 0 && out->height != 0;
}

bool ProbeGif(const uint8_t* d, size_t size, PictureProbe* out) {
  if (size < 13) return false;
  uint32_t w = Le16(d + 6), h = Le16(d + 8);
  size_t at = 13;
  // Three bytes an entry, 2 to 256 entries: low bits of 7 give 3 << 8 = 768 bytes.
  if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);  // the global colour table
  // Extensions up to the first frame, whose place and size count too.
  while (at < size) {
    if (d[at] == 0x21) {
      // Steps over the introducer and label, then over sub-blocks, each a length byte and its
      // data, up to the zero-length one. Truncated data pushes at past size, which ends the outer
      // loop with false.
      at += 2;
      while (at < size && d[at] != 0) at += 1u + d[at];
      ++at;
    } else if (d[at] == 0x2C) {
      if (at + 10 > size) return false;
      const uint32_t right = static_cast<uint32_t>(Le16(d + at + 1)) + Le16(d + at + 5);
      const uint32_t bottom = static_cast<uint32_t>(Le16(d + at + 3)) + Le16(d + at + 7);
      // A frame may reach beyond the screen: on a 100-pixel screen, one at left 80 and 50 wide
      // makes the width 130.
      if (right > w) w = right;
      if (bottom > h) h = bottom;
      out->format = PictureFormat::Gif;
      out->width = w;
      out->height = h;
      return w != 0 && h != 0;
    } else {
      return false;
    }
  }
  return false;  // no frame
}

bool IsStartOfFrame(uint8_t m) {
  // The three excluded codes lie in the same range but mark tables or a reserved segment, not a
  // frame.
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool ProbeJpeg(const uint8_t* d, size_t size, PictureProbe* out) {
  size_t at = 2;
  uint32_t w = 0, h = 0;
  bool frame = false;
  while (at + 4 <= size) {
    if (d[at] != 0xFF) return false;
    const uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9) break;
    // The length counts its own two bytes but not the marker's two, hence at + 2 + length for the
    // segment's end.
    const uint32_t length = Be16(d + at + 2);
    if (length < 2 || at + 2 + length > size) return false;
    if (IsStartOfFrame(marker)) {
      if (length < 8) return false;
      const uint32_t fh = Be16(d + at + 5), fw = Be16(d + at + 7);
      // A frame without its height (given later by a DNL marker) is refused:
      // nothing says how tall it is.
      if (fw == 0 || fh == 0) return false;
      // With several frame headers the largest width and height are kept, even from different
      // frames.
      if (fw > w) w = fw;
      if (fh > h) h = fh;
      frame = true;
    }
    // Every frame header comes before the first scan.
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  if (!frame) return false;
  out->format = PictureFormat::Jpeg;
  out->width = w;
  out->height = h;
  return true;
}

}  // namespace

bool ProbePicture(const uint8_t* data, size_t size, PictureProbe* out) {
  *out = PictureProbe();
  if (data == nullptr) return false;
  if (Starts(data, size, "BM", 2)) return ProbeBmp(data, size, out);
  if (Starts(data, size, "\x89PNG\r\n\x1a\n", 8)) return ProbePng(data, size, out);
  if (Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6)) return ProbeGif(data, size, out);
  if (Starts(data, size, "\xFF\xD8", 2)) return ProbeJpeg(data, size, out);
  return false;
}

bool PictureWithinBudget(const PictureProbe& probe) {
  // The product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32. 2048 x 2048 just
  // passes; 2048 x 2049 does not.
  return probe.width > 0 && probe.height > 0 &&
         static_cast<uint64_t>(probe.width) * probe.height <= kPictureBudgetPixels;
}

bool ProbeWave(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 12 || !Starts(data, size, "RIFF", 4) || std::memcmp(data + 8, "WAVE", 4) != 0)
    return false;
  // The RIFF size leaves out the first 8 bytes. Bytes after riffEnd are allowed and ignored.
  const uint64_t riffEnd = 8ull + Le32(data + 4);
  if (riffEnd > size) return false;
  bool format = false;
  uint64_t at = 12;
  while (at + 8 <= riffEnd) {
    const uint32_t length = Le32(data + at + 4);
    const uint64_t end = at + 8 + length;
    if (end > riffEnd) return false;
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      if (length < 16) return false;
      format = true;
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      // The walk ends at the first "data" chunk, so a "fmt " chunk after it does not count.
      return format;
    }
    // A 5-byte chunk at 12 ends at 25, and the next begins at 26.
    at = end + (length & 1);  // chunks are padded to even lengths
  }
  return false;
}

}  // namespace sb
