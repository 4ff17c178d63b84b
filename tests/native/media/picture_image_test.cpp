// The picture images on small in-memory pictures: the nine anchors and the
// tile, the cache's key rules, and the viewer's row slices.
#include <gtest/gtest.h>

#include "card_model/media/picture_image.h"

namespace sb {
namespace {

constexpr uint32_t kBack = 0x00336699;  // 0x00BBGGRR

// A picture whose every pixel tells its own place: 0x00RRGGBB with x + 1 in
// the low byte and y + 1 in the next, so a copy's origin can be read back.
Pixels Marked(int w, int h) {
  Pixels p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px.push_back(0x00800000u | ((y + 1) << 8) | (x + 1));
  return p;
}

// Where the picture's top-left pixel landed in the image, or (-1, -1).
void FindOrigin(const PixelView& image, int* ox, int* oy) {
  *ox = *oy = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) == 0x00800101u) {
        *ox = x;
        *oy = y;
        return;
      }
}

TEST(PictureImage, ComposedPictureSitsAtEachOfTheNineAnchorsOnTheBackground) {
  const Pixels pic = Marked(4, 3);
  struct Case {
    int position, x, y;
  } cases[] = {
      {1, 0, 0}, {2, 3, 0}, {3, 6, 0}, {4, 0, 3}, {5, 3, 3}, {6, 6, 3}, {7, 0, 7}, {8, 3, 7}, {9, 6, 7},
  };
  for (const Case& c : cases) {
    PictureImageCache cache;
    PixelView img = cache.Image(pic.view(), c.position, 10, 10, true, kBack);
    ASSERT_FALSE(img.empty());
    ASSERT_EQ(img.width, 10);
    ASSERT_EQ(img.height, 10);
    int ox, oy;
    FindOrigin(img, &ox, &oy);
    EXPECT_EQ(ox, c.x) << "position " << c.position;
    EXPECT_EQ(oy, c.y) << "position " << c.position;
    // The picture's far corner follows, and what is outside it is the background.
    EXPECT_EQ(img.At(c.x + 3, c.y + 2), pic.At(3, 2));
    const int bx = c.x == 0 ? 9 : 0, by = c.y == 0 ? 9 : 0;
    EXPECT_EQ(img.At(bx, by), PixelOfColour(kBack)) << "position " << c.position;
  }
}

TEST(PictureImage, APictureLargerThanTheImageStartsAtZeroOnThatSide) {
  const Pixels pic = Marked(12, 3);
  PictureImageCache cache;
  PixelView img = cache.Image(pic.view(), 9, 10, 10, true, kBack);
  ASSERT_FALSE(img.empty());
  EXPECT_EQ(img.At(0, 7), pic.At(0, 0));  // x 0: wider than the image; y at the bottom
  EXPECT_EQ(img.At(9, 9), pic.At(9, 2));  // cut at the right edge
}

TEST(PictureImage, TileRepeatsThePictureFromTheTopLeft) {
  const Pixels pic = Marked(3, 2);
  PictureImageCache cache;
  PixelView img = cache.Image(pic.view(), kPictureTiled, 8, 5, true, kBack);
  ASSERT_FALSE(img.empty());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(img.At(x, y), pic.At(x % 3, y % 2)) << x << "," << y;
}

TEST(PictureImage, NotComposedIsThePictureAtItsOwnSize) {
  const Pixels pic = Marked(4, 3);
  PictureImageCache cache;
  PixelView img = cache.Image(pic.view(), 5, 100, 100, false, kBack);
  ASSERT_FALSE(img.empty());
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.height, 3);
  EXPECT_EQ(img.px, pic.px.data());  // the picture's own pixels, not a copy
}

TEST(PictureImage, CacheKeepsTheImageForTheSameKeyOnly) {
  const Pixels pic = Marked(4, 3);
  PictureImageCache cache;
  ASSERT_FALSE(cache.Image(pic.view(), 5, 20, 20, true, kBack).empty());
  EXPECT_EQ(cache.builds(), 1);
  cache.Image(pic.view(), 5, 20, 20, true, kBack);  // same key
  EXPECT_EQ(cache.builds(), 1);
  cache.Image(pic.view(), 5, 20, 21, true, kBack);  // another size
  EXPECT_EQ(cache.builds(), 2);
  cache.Image(pic.view(), 6, 20, 21, true, kBack);  // another position
  EXPECT_EQ(cache.builds(), 3);
  // Not composed after composed: made anew; then any size serves.
  cache.Image(pic.view(), 6, 20, 21, false, kBack);
  EXPECT_EQ(cache.builds(), 4);
  PixelView plain = cache.Image(pic.view(), 6, 300, 400, false, kBack);
  EXPECT_EQ(cache.builds(), 4);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.width, 4);
  // Composed after not composed, even at the old size, is made anew.
  cache.Image(pic.view(), 6, 300, 400, true, kBack);
  EXPECT_EQ(cache.builds(), 5);
  // Reset drops the image: the same key is made again.
  cache.Reset();
  cache.Image(pic.view(), 6, 300, 400, true, kBack);
  EXPECT_EQ(cache.builds(), 6);
}

TEST(PictureImage, NoImageOutsideThePositionsOrWithoutAPicture) {
  const Pixels pic = Marked(4, 3);
  PictureImageCache cache;
  EXPECT_TRUE(cache.Image(pic.view(), 0, 10, 10, true, kBack).empty());
  EXPECT_TRUE(cache.Image(pic.view(), 11, 10, 10, true, kBack).empty());
  EXPECT_TRUE(cache.Image(PixelView(), 5, 10, 10, true, kBack).empty());
  // A size nobody can draw is refused, not allocated.
  EXPECT_TRUE(cache.Image(pic.view(), 5, 100000, 100000, true, kBack).empty());
  EXPECT_TRUE(cache.Image(pic.view(), kPictureTiled, -1, 10, true, kBack).empty());
  EXPECT_EQ(cache.builds(), 0);
}

TEST(PictureImage, ColoursConvertBothWays) {
  EXPECT_EQ(PixelOfColour(0x00112233), 0x00332211u);
  EXPECT_EQ(ColourOfPixel(PixelOfColour(0x00ABCDEF)), 0x00ABCDEFu);
}

// Rows of 10 pixels, a window 40 wide; the content 100 high (the rows do
// not fit a window shorter than that).
TEST(PictureRowSlice, SlicesFollowTheAnchorsRowByRow) {
  struct Case {
    int position, pw, ph, y0, h;
    bool visible;
    int srcTop, lines, width, x, dstTop;
  } cases[] = {
      // top right, 16 x 25: rows 0..9 take lines 0..9, rows 20..29 lines 20..24
      {3, 16, 25, 0, 10, true, 0, 10, 16, 24, 0},
      {3, 16, 25, 20, 10, true, 20, 5, 16, 24, 0},
      {3, 16, 25, 30, 10, false, 0, 0, 0, 0, 0},
      // centre: the picture spans content lines 37..62
      {5, 16, 26, 30, 10, true, 0, 3, 16, 12, 7},
      {5, 16, 26, 60, 10, true, 23, 3, 16, 12, 0},
      {5, 16, 26, 0, 10, false, 0, 0, 0, 0, 0},
      // bottom left: lines 80..99
      {7, 16, 20, 90, 10, true, 10, 10, 16, 0, 0},
      {7, 16, 20, 75, 10, true, 0, 5, 16, 0, 5},
      // bottom centre, taller than the content: from line 0
      {8, 50, 120, 0, 10, true, 0, 10, 40, 0, 0},
      // tiled: the picture is (W, T) from the top
      {kPictureTiled, 40, 100, 50, 10, true, 50, 10, 40, 0, 0},
  };
  for (const Case& c : cases) {
    RowSlice s = PictureRowSlice(c.position, 40, 100, c.pw, c.ph, c.y0, c.h);
    EXPECT_EQ(s.visible, c.visible) << "position " << c.position << " y0 " << c.y0;
    if (!c.visible || !s.visible) continue;
    EXPECT_EQ(s.srcTop, c.srcTop) << "position " << c.position << " y0 " << c.y0;
    EXPECT_EQ(s.lines, c.lines) << "position " << c.position << " y0 " << c.y0;
    EXPECT_EQ(s.width, c.width) << "position " << c.position << " y0 " << c.y0;
    EXPECT_EQ(s.x, c.x) << "position " << c.position << " y0 " << c.y0;
    EXPECT_EQ(s.dstTop, c.dstTop) << "position " << c.position << " y0 " << c.y0;
  }
  EXPECT_FALSE(PictureRowSlice(0, 40, 100, 16, 16, 0, 10).visible);
}

}  // namespace
}  // namespace sb
