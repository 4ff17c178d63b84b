// The device layer's picture decoder under Wine: the four formats from
// memory into a 32-bit top-down bitmap, and bad files (cut, lying, too
// large, zero-length) refused or decoded without harm.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "media_fixtures.h"
#include "platform/picture_decoder.h"

namespace sbtest {
namespace {

using sb::DecodePictureBytes;

// Owns the bitmap a decode hands back: tests pass &dib.bitmap as the out parameter, and the
// destructor frees it even when a failed ASSERT leaves the test early. It must not be copied,
// because both copies would delete the same handle.
struct Dib {
  HBITMAP bitmap = nullptr;
  ~Dib() {
    if (bitmap) DeleteObject(bitmap);
  }
  DIBSECTION Info() const {
    // A failed GetObjectW leaves the zeros, so a missing bitmap shows up as a width of 0.
    DIBSECTION ds = {};
    GetObjectW(bitmap, sizeof(ds), &ds);
    return ds;
  }
  uint32_t At(int x, int y) const {
    DIBSECTION ds = Info();
    // The index needs 32 bits per pixel and the top row first: in a picture 12 wide, At(10, 6)
    // reads element 6 * 12 + 10 = 82. The mask drops the top byte, so alpha plays no part in
    // comparisons. Nothing checks the range, so x and y must lie inside the bitmap.
    return static_cast<const uint32_t*>(ds.dsBm.bmBits)[y * ds.dsBm.bmWidth + x] & 0xFFFFFF;
  }
};

// Red within a JPEG's tolerance: 0x00RRGGBB.
bool Near(uint32_t px, uint32_t want) {
  // Compares blue, green and red in turn, each allowed to be off by 40. Against 0xFF0000, a red of
  // 215 passes (255 - 215 = 40) and 214 fails.
  for (int s = 0; s < 24; s += 8) {
    int a = (px >> s) & 0xFF, b = (want >> s) & 0xFF;
    if (a - b > 40 || b - a > 40) return false;
  }
  return true;
}

TEST(PictureDecoder, TheFourFormatsDecodeFromMemoryTopDown) {
  for (const char* file : {"tiny.bmp", "tiny.gif", "tiny.jpg", "tiny.png"}) {
    Bytes b = MediaFixture(file);
    ASSERT_FALSE(b.empty()) << file;
    Dib dib;
    // An ASSERT, because the checks below read pixels and need a real bitmap.
    ASSERT_EQ(DecodePictureBytes(b.data(), b.size(), 10000, 10000, &dib.bitmap), S_OK) << file;
    DIBSECTION ds = dib.Info();
    EXPECT_EQ(ds.dsBm.bmWidth, 12) << file;
    EXPECT_EQ(ds.dsBm.bmHeight, 8) << file;
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32) << file;
    // Red near one corner and blue near the opposite one: a decoder that swapped the red and blue
    // bytes would fail both checks.
    EXPECT_TRUE(Near(dib.At(1, 1), 0xFF0000)) << file << " " << std::hex << dib.At(1, 1);
    EXPECT_TRUE(Near(dib.At(10, 6), 0x0000FF)) << file << " " << std::hex << dib.At(10, 6);
  }
}

// Each case has at least one side above the 10000 that the call allows. The sizes 10001 x 8 and 8
// x 10001 go one past it on a single side, so width and height are each tested alone.
TEST(PictureDecoder, HugeClaimsAreRefusedBeforeAnyDecoderSeesThem) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"png 100000 x 100000", PngClaiming(100000, 100000)},
      {"jpeg 40000 x 40000", JpegClaiming(40000, 40000)},  // crashes the decoders if let through
      {"jpeg 65535 x 65535", JpegClaiming(65535, 65535)},
      {"jpeg 10001 x 8", JpegClaiming(10001, 8)},
      {"gif 65535 x 65535", GifClaiming(65535, 65535)},
      {"png 8 x 10001", PngClaiming(8, 10001)},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // A non-null start value proves that a refusal writes null instead of leaving the variable as
    // it was. It is a plain HBITMAP and not a Dib, whose destructor would pass the made-up handle
    // to DeleteObject if the check failed.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    EXPECT_NE(DecodePictureBytes(c.bytes.data(), c.bytes.size(), 10000, 10000, &bitmap), S_OK) << c.what;
    EXPECT_EQ(bitmap, nullptr) << c.what;
    // The time bound catches work that grows with the claimed size, even when the call ends in a
    // refusal.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
  }
  // The request's own maximum counts too.
  Bytes b = MediaFixture("tiny.png");
  HBITMAP bitmap = nullptr;
  // The picture is 12 x 8, so a maximum width of 11 is one too small while the height fits easily.
  EXPECT_NE(DecodePictureBytes(b.data(), b.size(), 11, 100, &bitmap), S_OK);
}

// No side here exceeds 10000, so the side limits pass and only the pixel count can refuse. The
// limit is pinned closely: 2049 x 2048 = 4,196,352 pixels is over it, and 2048 x 2048 = 4,194,304
// is not.
TEST(PictureDecoder, PicturesOverThePixelBudgetAreRefusedBeforeDecoding) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"rle8 bmp 10000 x 10000 in 1,080 bytes", Rle8Bmp(10000, 10000)},
      {"png 5000 x 5000", PngClaiming(5000, 5000)},
      {"jpeg 8000 x 8000", JpegClaiming(8000, 8000)},
      {"gif 2049 x 2048", GifClaiming(2049, 2048)},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    // Expects the exact code, since a file refused for broken data would also be "not S_OK" and
    // would hide a missing budget check.
    EXPECT_EQ(DecodePictureBytes(c.bytes.data(), c.bytes.size(), 10000, 10000, &bitmap), sb::kPictureOverBudget)
        << c.what;
    EXPECT_EQ(bitmap, nullptr) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
  }
  // At the budget the size passes; this file is refused for its data instead.
  Bytes png = PngClaiming(2048, 2048);
  HBITMAP bitmap = nullptr;
  const HRESULT hr = DecodePictureBytes(png.data(), png.size(), 10000, 10000, &bitmap);
  EXPECT_NE(hr, S_OK);
  EXPECT_NE(hr, sb::kPictureOverBudget);
}

TEST(PictureDecoder, APictureLargerThanTheScreenDecodesScaledInProportionToFitIt) {
  const Bytes bmp = HalvesBmp(600, 400);
  for (bool deviceScreen : {true, false}) {  // the default device screen is 240 x 320
    Dib dib;
    // The first call takes its box from the device screen and the second is given the same 240 x
    // 320, so both must agree. The width needs a scale of 240 / 600 = 0.4 and the height 320 / 400
    // = 0.8; the smaller one wins, giving 240 x 160.
    ASSERT_EQ(deviceScreen ? DecodePictureBytes(bmp.data(), bmp.size(), 10000, 10000, &dib.bitmap)
                           : sb::DecodePictureToFit(bmp.data(), bmp.size(), 10000, 10000, 240, 320, &dib.bitmap),
              S_OK);
    DIBSECTION ds = dib.Info();
    EXPECT_EQ(ds.dsBm.bmWidth, 240);
    EXPECT_EQ(ds.dsBm.bmHeight, 160);
    // Both samples lie 100 pixels from the middle, where scaling may blend the two colours.
    EXPECT_TRUE(Near(dib.At(20, 80), 0xFF0000)) << std::hex << dib.At(20, 80);
    EXPECT_TRUE(Near(dib.At(220, 80), 0x0000FF)) << std::hex << dib.At(220, 80);
  }
  // 400 x 600 scales by 320 / 600, so the width 213.3 becomes 213. Pictures that already fit are
  // not enlarged. For 10000 x 1 the height would come to 0.024, and it is held at 1 so that no
  // side vanishes.
  struct Fit {
    int w, h, fitW, fitH, wantW, wantH;
  } fits[] = {{600, 400, 240, 320, 240, 160}, {400, 600, 240, 320, 213, 320}, {100, 100, 240, 320, 100, 100},
              {240, 320, 240, 320, 240, 320}, {10000, 1, 240, 320, 240, 1},   {1, 10000, 240, 320, 1, 320}};
  for (const Fit& f : fits) {
    int w = f.w, h = f.h;
    // w and h go in as the picture's size and come back as the fitted one.
    sb::FitPictureSize(f.fitW, f.fitH, &w, &h);
    EXPECT_EQ(w, f.wantW) << f.w << " x " << f.h;
    EXPECT_EQ(h, f.wantH) << f.w << " x " << f.h;
  }
}

TEST(PictureDecoder, CutLyingAndEmptyFilesDoNoHarm) {
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"zero-length", {}},
      {"bmp claiming 100000 x 100000", BmpClaiming(100000, 100000)},
      {"png of another size than its data", PngClaiming(300, 200)},
      {"jpeg of another size than its data", JpegClaiming(300, 200)},
      {"gif of another size than its data", GifClaiming(300, 200)},
  };
  for (const char* file : {"tiny.bmp", "tiny.gif", "tiny.jpg", "tiny.png"}) {
    const Bytes whole = MediaFixture(file);
    // Cuts from almost nothing left to a single byte missing. The longer ones can keep a whole
    // header over incomplete data, which a decoder may accept or refuse, so the loop below allows
    // both results.
    for (size_t keep : {size_t(1), size_t(30), whole.size() / 2, whole.size() - 1})
      cases.push_back({std::string(file) + " cut at " + std::to_string(keep), Cut(whole, keep)});
  }
  for (auto& c : cases) {
    Dib dib;
    HRESULT hr = DecodePictureBytes(c.second.empty() ? nullptr : c.second.data(), c.second.size(), 10000, 10000,
                                    &dib.bitmap);
    // Either refused without a bitmap, or a bitmap no larger than claimed.
    if (hr != S_OK) {
      EXPECT_EQ(dib.bitmap, nullptr) << c.first;
    } else {
      ASSERT_NE(dib.bitmap, nullptr) << c.first;
      EXPECT_LE(dib.Info().dsBm.bmWidth, 300) << c.first;
    }
  }
}

// The state ReadChunk keeps between calls: at counts the bytes already delivered, and chunk caps
// each delivery. The data is borrowed and must outlive the decode.
struct Reader {
  const Bytes* data;
  size_t at = 0;
  size_t chunk;
};
DWORD CALLBACK ReadChunk(LPSTR buffer, DWORD size, LPARAM param) {
  Reader* r = reinterpret_cast<Reader*>(param);
  // Takes the least of the caller's buffer, the chunk and what is left. With chunk 7 and ample
  // buffer, 20 bytes arrive as 7, 7, 6 and then 0. Since at never passes the size, the subtraction
  // cannot wrap.
  size_t n = std::min<size_t>({size, r->chunk, r->data->size() - r->at});
  memcpy(buffer, r->data->data() + r->at, n);
  r->at += n;
  return static_cast<DWORD>(n);
}

TEST(PictureDecoder, TheIndirectRequestReadsThroughTheCallback) {
  const Bytes png = MediaFixture("tiny.png");
  Reader reader{&png, 0, 7};  // a few bytes at a time
  // Far larger than the 7 bytes per read, so the decoder must not take a partly filled buffer for
  // the end of the file.
  BYTE work[512];
  HBITMAP bitmap = nullptr;
  sb::ImageDecodeRequest r = {};
  r.requestSize = sizeof(r);
  r.workBuffer = work;
  r.workBufferSize = sizeof(work);
  r.bitmap = &bitmap;
  r.bitsPerPixel = 16;
  r.param = reinterpret_cast<LPARAM>(&reader);
  r.scale = 100;
  r.maxWidth = r.maxHeight = 10000;
  r.read = ReadChunk;
  r.transparentColour = static_cast<COLORREF>(-1);
  ASSERT_EQ(sb::DecompressImageIndirect(&r), S_OK);
  Dib dib;
  // Dib now frees the bitmap, but the local variable keeps the old handle value. The null check at
  // the end therefore shows that the refused request cleared it.
  dib.bitmap = bitmap;
  EXPECT_EQ(dib.Info().dsBm.bmWidth, 12);
  EXPECT_EQ(reader.at, png.size());
  // A request of another size is refused whole.
  r.requestSize = 60 + 1;
  // Rewound so that the second request cannot fail merely because the reader has run out.
  reader.at = 0;
  EXPECT_NE(sb::DecompressImageIndirect(&r), S_OK);
  EXPECT_EQ(bitmap, nullptr);
}

}  // namespace
}  // namespace sbtest
