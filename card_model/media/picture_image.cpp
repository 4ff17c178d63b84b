/*
 * Builds the pixels of a card's background picture and keeps the last result.
 * PictureImageCache::Image tries its key first, then tiles the picture, blits it at AnchorOffset's
 * place over a filled colour, or passes it through uncopied. PictureRowSlice keeps no state and
 * touches no pixels; it computes which picture lines fall in one row. Positions 1 to 9 are read as
 * a three by three grid.
 */
#include "card_model/media/picture_image.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sb {
namespace {

bool Allocate(Pixels* out, int width, int height) {
  // Emptied first, so a refused size leaves a 0 x 0 image.
  out->width = 0;
  out->height = 0;
  out->px.clear();
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  try {
    out->px.assign(static_cast<size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out->width = width;
  out->height = height;
  return true;
}

// Copies the picture onto the image at (x, y), clipped to the image.
void Blit(const PixelView& pic, Pixels* image, int x, int y) {
  // Clips only at the right and bottom, so x and y must not be negative; AnchorOffset gives no
  // such values.
  const int w = std::min(pic.width, image->width - x);
  const int h = std::min(pic.height, image->height - y);
  if (w <= 0 || h <= 0) return;
  for (int row = 0; row < h; ++row) {
    std::memcpy(&image->px[static_cast<size_t>(y + row) * image->width + x],
                pic.px + static_cast<size_t>(row) * pic.width, sizeof(uint32_t) * w);
  }
}

// Needs a non-empty picture, since a height of 0 would divide by zero and a width of 0 would loop
// forever. An image 250 wide takes a 100-pixel picture as 100, 100 and 50.
void Tile(const PixelView& pic, Pixels* image) {
  for (int y = 0; y < image->height; ++y) {
    const uint32_t* src = pic.px + static_cast<size_t>(y % pic.height) * pic.width;
    uint32_t* dst = &image->px[static_cast<size_t>(y) * image->width];
    for (int x = 0; x < image->width; x += pic.width) {
      std::memcpy(dst + x, src, sizeof(uint32_t) * std::min(pic.width, image->width - x));
    }
  }
}

int Column(int position) { return (position - 1) % 3; }  // 0 left, 1 centre, 2 right
int Line(int position) { return (position - 1) / 3; }    // 0 top, 1 middle, 2 bottom

}  // namespace

uint32_t PixelOfColour(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
uint32_t ColourOfPixel(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

void AnchorOffset(int position, int width, int height, int pw, int ph, int* x, int* y) {
  *x = 0;
  *y = 0;
  if (position < 1 || position > 9) return;
  if (pw < width) {
    if (Column(position) == 1) *x = (width - pw) / 2;
    if (Column(position) == 2) *x = width - pw;
  }
  if (ph < height) {
    if (Line(position) == 1) *y = (height - ph) / 2;
    if (Line(position) == 2) *y = height - ph;
  }
}

// Intersects two inclusive ranges of content lines, the picture's pt..pb and the row's y0..y1.
// With position 5, T 400 and ph 100 the picture takes 150..249; a row at 140 of height 30 covers
// 140..169, so 20 lines from srcTop 0 go to dstTop 10.
RowSlice PictureRowSlice(int position, int W, int T, int pw, int ph, int y0, int h) {
  RowSlice s;
  if (position < 1 || position > kPictureTiled || pw <= 0 || ph <= 0 || h <= 0) return s;
  int x = 0;
  if (position != kPictureTiled && pw < W) {
    if (Column(position) == 1) x = (W - pw) / 2;
    if (Column(position) == 2) x = W - pw;
  }
  int pt = 0, pb = ph - 1;
  const int line = position == kPictureTiled ? 0 : Line(position);
  if (line == 1) {
    if (ph < T) {
      pt = (T - ph) / 2;
      pb = pt + ph - 1;
    } else {
      pb = T - 1;
    }
  } else if (line == 2) {
    if (ph < T) {
      pt = T - ph;
    }
    pb = T - 1;
  }
  const int y1 = y0 + h - 1;
  const int first = std::max(pt, y0);
  const int last = std::min(pb, y1);
  if (first > last) return s;
  s.visible = true;
  s.srcTop = first - pt;
  s.lines = last - first + 1;
  s.width = std::min(pw, W);
  s.x = x;
  s.dstTop = first - y0;
  return s;
}

PixelView PictureImageCache::Image(const PixelView& pic, int position, int width, int height, bool compose,
                                   uint32_t colour) {
  // The picture and colour are not part of the key, so after a change of either the caller needs
  // Reset() to be sure of a new image.
  if (haveImage_ && position == position_ &&
      ((compose && width == width_ && height == height_) || (!compose && !lastCompose_))) {
    return view_;
  }
  if (position < 1 || position > kPictureTiled) return PixelView();
  position_ = position;
  width_ = width;
  height_ = height;
  lastCompose_ = compose;
  // Stays false until the image is complete, so a failed build is tried again at the next call.
  haveImage_ = false;
  image_ = Pixels();
  view_ = PixelView();
  if (pic.empty()) return view_;

  if (position == kPictureTiled) {
    if (!Allocate(&image_, width, height)) return view_;
    Tile(pic, &image_);
    view_ = image_.view();
  } else if (!compose) {
    view_ = pic;
  } else {
    if (!Allocate(&image_, width, height)) return view_;
    std::fill(image_.px.begin(), image_.px.end(), PixelOfColour(colour));
    int x, y;
    AnchorOffset(position, width, height, pic.width, pic.height, &x, &y);
    Blit(pic, &image_, x, y);
    view_ = image_.view();
  }
  haveImage_ = true;
  ++builds_;
  return view_;
}

void PictureImageCache::Reset() {
  image_ = Pixels();
  view_ = PixelView();
  haveImage_ = false;
  position_ = -1;
  width_ = 0;
  height_ = 0;
}

}  // namespace sb
