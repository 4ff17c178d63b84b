// The header checks in front of the decoder and the sound call: real small
// files pass with their sizes; cut, lying and foreign ones are refused or
// report what they claim, without reading outside the data.
#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "platform/media_probe.h"

namespace sbtest {
namespace {

using sb::PictureFormat;
using sb::PictureProbe;
using sb::ProbePicture;
using sb::ProbeWave;

TEST(MediaProbe, RealPicturesReportTheirFormatAndSize) {
  struct Case {
    const char* file;
    PictureFormat format;
  } cases[] = {{"tiny.bmp", PictureFormat::Bmp},
               {"tiny.gif", PictureFormat::Gif},
               {"tiny.jpg", PictureFormat::Jpeg},
               {"tiny.png", PictureFormat::Png}};
  for (const Case& c : cases) {
    Bytes b = MediaFixture(c.file);
    // ASSERT ends the whole test, so an empty fixture is reported by name here and the probe is
    // not blamed for it.
    ASSERT_FALSE(b.empty()) << c.file;
    PictureProbe p;
    ASSERT_TRUE(ProbePicture(b.data(), b.size(), &p)) << c.file;
    EXPECT_EQ(p.format, c.format) << c.file;
    // The sides differ, so a probe that swapped width and height would fail.
    EXPECT_EQ(p.width, 12u) << c.file;
    EXPECT_EQ(p.height, 8u) << c.file;
  }
}

TEST(MediaProbe, ThePixelBudgetCountsTheClaimedSizeNotTheFileSize) {
  // The limit is inclusive and on the product, not on a side: 2048 x 2048 and 4194304 x 1 both
  // come to 4,194,304 pixels and pass, while 2049 x 2048 = 4,196,352 does not.
  struct Case {
    uint32_t w, h;
    bool within;
  } cases[] = {{1, 1, true},        {2048, 2048, true},     {2049, 2048, false}, {4194304, 1, true},
               {4194305, 1, false}, {10000, 10000, false}, {65535, 65535, false}};
  for (const Case& c : cases) {
    PictureProbe p;
    p.width = c.w;
    p.height = c.h;
    EXPECT_EQ(sb::PictureWithinBudget(p), c.within) << c.w << " x " << c.h;
  }
  // 1,080 bytes of RLE8 claim 400 MB of pixels.
  const Bytes rle = Rle8Bmp(10000, 10000);
  EXPECT_EQ(rle.size(), 1080u);
  PictureProbe p;
  // The probe accepts this one, so the budget check has to stop it: 100,000,000 pixels against
  // 4,194,304.
  ASSERT_TRUE(ProbePicture(rle.data(), rle.size(), &p));
  EXPECT_EQ(p.width, 10000u);
  EXPECT_FALSE(sb::PictureWithinBudget(p));
}

TEST(MediaProbe, HeadersReportTheSizeTheyClaimSoTheDecoderCanRefuseIt) {
  PictureProbe p;
  Bytes png = PngClaiming(100000, 100000);
  ASSERT_TRUE(ProbePicture(png.data(), png.size(), &p));
  EXPECT_EQ(p.width, 100000u);
  EXPECT_EQ(p.height, 100000u);
  // Both sides are above 32767, so reading the 16-bit fields as signed would give wrong sizes.
  Bytes jpeg = JpegClaiming(40000, 65535);
  ASSERT_TRUE(ProbePicture(jpeg.data(), jpeg.size(), &p));
  EXPECT_EQ(p.width, 40000u);
  EXPECT_EQ(p.height, 65535u);
  Bytes gif = GifClaiming(65535, 3);
  ASSERT_TRUE(ProbePicture(gif.data(), gif.size(), &p));
  EXPECT_EQ(p.width, 65535u);
  // A GIF frame that reaches past the screen counts with its reach.
  Bytes frame = MediaFixture("tiny.gif");
  // The 6-byte signature and the 7-byte screen descriptor end at 13. The scan stops at the first
  // 0x2C, the mark that opens a frame, so no earlier byte of the fixture, such as a colour, may
  // have that value. The bound keeps the two height bytes at i + 7 inside the file.
  for (size_t i = 13; i + 9 < frame.size(); ++i) {
    if (frame[i] == 0x2C) {
      PutLe16(&frame, i + 7, 50000);  // the frame's height
      break;
    }
  }
  ASSERT_TRUE(ProbePicture(frame.data(), frame.size(), &p));
  EXPECT_EQ(p.height, 50000u);
}

TEST(MediaProbe, BrokenOrForeignHeadersAreRefused) {
  struct Case {
    const char* what;
    // Patched cases spoil one field of a good file: PNG byte 12 begins the first chunk's type,
    // JPEG offset 4 holds the first segment's length, and BMP offset 10 says where the pixels
    // start. INT_MIN is listed because a negative BMP height means rows stored top-down, and this
    // one has no positive 32-bit counterpart.
    Bytes bytes;
  } cases[] = {
      {"zero-length", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
      {"png without IHDR first", [] { Bytes b = MediaFixture("tiny.png"); b[12] = 'X'; return b; }()},
      {"png of width 0", PngClaiming(0, 8)},
      {"jpeg of height 0", JpegClaiming(12, 0)},
      {"jpeg segment past the end", [] { Bytes b = MediaFixture("tiny.jpg"); PutBe16(&b, 4, 60000); return b; }()},
      {"gif of no frame", Cut(MediaFixture("tiny.gif"), 13)},
      // A BMP's rows must be in the file.
      {"bmp claiming 100000 x 100000", BmpClaiming(100000, 100000)},
      {"bmp claiming one row more", BmpClaiming(12, 9)},
      {"bmp of negative width", BmpClaiming(-12, 8)},
      {"bmp of height INT_MIN", BmpClaiming(12, INT32_MIN)},
      {"bmp pixels past the end", [] { Bytes b = MediaFixture("tiny.bmp"); PutLe32(&b, 10, 1000); return b; }()},
  };
  for (const Case& c : cases) {
    PictureProbe p;
    EXPECT_FALSE(ProbePicture(c.bytes.data(), c.bytes.size(), &p)) << c.what;
  }
}

TEST(MediaProbe, EveryCutOfARealFileIsReadWithinItsBytes) {
  // Under the sanitizers this shows no read past the data; everywhere it
  // shows that a file cut inside its header is refused.
  for (const char* file : {"tiny.bmp", "tiny.gif", "tiny.jpg", "tiny.png", "tiny.wav"}) {
    const Bytes whole = MediaFixture(file);
    for (size_t keep = 0; keep < whole.size(); ++keep) {
      // A copy of its own ends where the cut does, so the sanitizer can notice a read past it; a
      // shorter length passed over the whole file would hide that.
      Bytes cut(whole.begin(), whole.begin() + keep);
      PictureProbe p;
      // The empty cut goes in as a null pointer with size 0, so the size has to be checked before
      // the first byte is read.
      const bool picture = ProbePicture(cut.empty() ? nullptr : cut.data(), cut.size(), &p);
      // From 20 bytes on, a header may already be whole and the answer depends on the format, so
      // nothing is expected of it.
      if (keep < 20) {
        EXPECT_FALSE(picture) << file << " cut at " << keep;
      }
      const bool wave = ProbeWave(cut.empty() ? nullptr : cut.data(), cut.size());
      // A wave is refused at every cut, even one byte short, because its chunk sizes must fit the
      // data. For pictures the call only exercises the reads.
      if (std::string(file) == "tiny.wav") {
        EXPECT_FALSE(wave) << "cut at " << keep;
      }
    }
  }
}

TEST(MediaProbe, WavesMustHoldTogether) {
  const Bytes wav = MediaFixture("tiny.wav");
  // The untouched file must pass first, or the refusals below would prove nothing about the
  // patched fields.
  ASSERT_TRUE(ProbeWave(wav.data(), wav.size()));
  // Works on a fresh copy, so each case has a single fault. The offsets used below are the RIFF
  // size at 4, the fmt size at 16 and the data size at 40; the last holds only while the fixture
  // has a 16-byte fmt chunk with data right after it (12 + 8 + 16 + 4 = 40).
  auto patched = [&](size_t at, uint32_t v) {
    Bytes b = wav;
    PutLe32(&b, at, v);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"riff longer than the file", patched(4, 0x7FFFFFF0)},
      {"data chunk longer than the file", patched(40, 0x10000000)},
      {"fmt chunk too short", patched(16, 8)},
      {"not a wave", [&] { Bytes b = wav; b[8] = 'X'; return b; }()},
      {"no fmt before data", [&] { Bytes b = wav; b[12] = 'J'; return b; }()},
      {"a picture", MediaFixture("tiny.png")},
  };
  for (const Case& c : cases) EXPECT_FALSE(ProbeWave(c.bytes.data(), c.bytes.size())) << c.what;
}

}  // namespace
}  // namespace sbtest
