// What a picture or wave file claims about itself, read from its header
// alone and checked against the bytes there are, before any decoder or the
// sound call sees the data: a decoder trusts the size in a header (a JPEG
// that claims 40000 x 40000 pixels brings every Win32 decoder down), and the
// sound call trusts the chunk sizes of a wave (it is given no length).
//
// Plain C++ without Win32, so the native tests and the sanitizers run it
// too. Reads only inside [data, data + size). Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sb {

enum class PictureFormat : int { Unknown = 0, Bmp = 1, Gif = 2, Jpeg = 3, Png = 4 };

struct PictureProbe {
  PictureFormat format = PictureFormat::Unknown;
  uint32_t width = 0;   // the largest size the header claims for the
  uint32_t height = 0;  // first picture (a GIF's screen or first frame)
};

// True when the data starts as a BMP (2 bpp ones included), GIF, JPEG or
// PNG whose header lies wholly inside the data and claims a size of at least
// 1 x 1; a BMP's pixel array must lie inside the data too.
bool ProbePicture(const uint8_t* data, size_t size, PictureProbe* out);

// The most pixels one picture may decode to, whatever its file claims: a
// decoder allocates what the header says (a 1 KB RLE BMP can claim
// 10,000 x 10,000 pixels, 400 MB), so a picture over this is refused before
// any decoder sees it. 16 MiB at 4 bytes a pixel, 2048 x 2048 for example.
constexpr uint64_t kPictureBudgetBytes = 16ull << 20;
constexpr uint64_t kPictureBudgetPixels = kPictureBudgetBytes / 4;

// True when the size the probe read decodes within the budget.
bool PictureWithinBudget(const PictureProbe& probe);

// True when the data is a RIFF "WAVE" whose chunks, from the first to the
// "data" chunk, lie inside it, with a "fmt " chunk of at least 16 bytes
// before "data".
bool ProbeWave(const uint8_t* data, size_t size);

}  // namespace sb
