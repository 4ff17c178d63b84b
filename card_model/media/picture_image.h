// The images a card's picture is drawn from: the picture composed on the
// card's background at one of nine anchors, tiled, or as it is; the one
// cached image and its key; and where each row of the viewer takes its
// slice of the picture when the rows do not fit the window.
//
// Pixels are 32-bit 0x00RRGGBB, rows top-down (the layout of a 32-bit
// top-down DIB section), so the Win32 side copies them without conversion.
// Colours passed in are the program's 0x00BBGGRR values.
//
// Ownership: the cache owns the image it made; a returned view stays valid
// until the next Image() call with another key or Reset(), and, when it is
// the picture itself, while the picture lives. Failure: no image (an empty
// view) for a position outside 1..10, no picture, or a size that cannot be
// had. Portable; threads: the user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sb {

constexpr int kPictureTiled = 10;
// The largest image made here on either side, like the decoder's limit.
constexpr int kMaxPictureSide = 10000;

// Pixels that belong to someone else (the decoded picture).
struct PixelView {
  int width = 0;
  int height = 0;
  const uint32_t* px = nullptr;  // width * height, top-down
  bool empty() const { return width <= 0 || height <= 0 || px == nullptr; }
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> px;
  PixelView view() const { return {width, height, px.empty() ? nullptr : px.data()}; }
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

uint32_t PixelOfColour(uint32_t colour);  // 0x00BBGGRR to 0x00RRGGBB
uint32_t ColourOfPixel(uint32_t pixel);   // and back

// Where a picture of pw x ph sits in an image of width x height at anchor
// 1..9 (1 top left ... 9 bottom right): centred or far edge only when the
// picture is smaller in that direction, else 0. Tiled and 0 give (0, 0).
void AnchorOffset(int position, int width, int height, int pw, int ph, int* x, int* y);

// The viewer's slice of the picture for one row when the rows do not fit:
// content height T, window width W, picture size pw x ph ((W, T) when tiled),
// the row's top in the content y0 and its height h. When `visible`, copy
// `lines` lines from picture line `srcTop`, `width` pixels wide, to the row
// at x and (row top + dstTop).
struct RowSlice {
  bool visible = false;
  int srcTop = 0;
  int lines = 0;
  int width = 0;
  int x = 0;
  int dstTop = 0;
};
RowSlice PictureRowSlice(int position, int W, int T, int pw, int ph, int y0, int h);

class PictureImageCache {
 public:
  // The image for this key, cached: the same position with, when composing,
  // the same size; without composing, any size as long as the last call did
  // not compose either. Position 10 tiles the picture over width x height
  // from (0, 0); 1..9 without composing is the picture itself (its own
  // pixels, not a copy); 1..9 composed is width x height of `colour` with
  // the picture at its anchor. Empty for no image.
  PixelView Image(const PixelView& picture, int position, int width, int height, bool compose, uint32_t colour);
  // Drops the image; the key becomes position -1, size 0 x 0.
  void Reset();
  // Images made so far (not served from the cache).
  int builds() const { return builds_; }

 private:
  Pixels image_;
  PixelView view_;
  bool haveImage_ = false;
  int position_ = -1;
  int width_ = 0;
  int height_ = 0;
  bool lastCompose_ = false;
  int builds_ = 0;
};

}  // namespace sb
