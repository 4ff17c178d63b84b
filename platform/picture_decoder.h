// The device's image decompression library: one indirect decoding call that
// turns a picture file (BMP of any depth, GIF, JPEG, PNG) read through the
// caller's callback into a bitmap.
//
// Behind it: WIC from memory. The data is read whole through the callback
// first; then its header is checked (media_probe.h) and a picture that
// claims more than the request's maximum width or height, or whose header
// does not hold together, is refused before any decoder sees it. The size
// the decoder reports must agree with the header's, or the picture is
// refused too.
//
// The pixels are budgeted too: a picture whose header claims more pixels
// than kPictureBudgetPixels (media_probe.h) is refused with
// kPictureOverBudget before decoding, since the decoder allocates whatever
// the header claims. A picture larger than the device screen is decoded
// scaled down in proportion to fit it (the decoder's own scaler): the
// screen never shows more of it, and the bitmap then costs no more than
// the screen's pixels.
//
// The bitmap is always a 32-bit top-down DIB section (pixels 0x00RRGGBB),
// whatever bit depth is asked for: the display converts when drawing.
// Transparent pixels come out on white. The caller owns the bitmap
// (DeleteObject). Failure: a non-zero result and no bitmap; nothing is
// shown. Threads: any thread with the request to itself (COM is started
// on the thread's first decode and kept for the thread's life).
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

// Reads at most `size` bytes into `buffer`; returns the bytes read, 0 at the end.
typedef DWORD(CALLBACK* ImageReadCallback)(LPSTR buffer, DWORD size, LPARAM param);
typedef void(CALLBACK* ImageProgressCallback)(HBITMAP bitmap, BOOL complete, LPARAM param);

struct ImageDecodeRequest {
  DWORD requestSize;           // sizeof(ImageDecodeRequest)
  BYTE* workBuffer;            // the caller's, reused for the reads
  DWORD workBufferSize;
  DWORD bytesInWorkBuffer;     // data already there before the first read
  HBITMAP* bitmap;             // receives the bitmap
  void* renderer;              // unused: null
  int bitsPerPixel;            // what the caller's display would like
  LPARAM param;                // passed to the callbacks
  HDC dc;                      // the display the bitmap is for (may be null)
  int scale;                   // percent; only 100 is supported
  int maxWidth;                // refuse anything wider or taller
  int maxHeight;
  ImageReadCallback read;
  ImageProgressCallback progress;  // may be null
  COLORREF transparentColour;  // (COLORREF)-1: none
};

constexpr int kDecoderMaxSide = 10000;
// Files larger than this are not read: no picture worth a card needs it.
constexpr DWORD kDecoderMaxFileBytes = 64u << 20;

// The failure for a picture over the pixel budget.
constexpr HRESULT kPictureOverBudget = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);

// 0 on success with *request->bitmap set; else an HRESULT-style failure.
HRESULT DecompressImageIndirect(ImageDecodeRequest* request);

// The decoder alone, for data already in memory (tests, tools), fitting
// the device screen.
HRESULT DecodePictureBytes(const uint8_t* data, size_t size, int maxWidth, int maxHeight, HBITMAP* bitmap);
// The same, fitting fitWidth x fitHeight instead of the device screen.
HRESULT DecodePictureToFit(const uint8_t* data, size_t size, int maxWidth, int maxHeight, int fitWidth,
                           int fitHeight, HBITMAP* bitmap);

// The size a picture of width x height is shown at within fitWidth x
// fitHeight: its own when it fits, else scaled down in proportion (each
// side at least 1).
void FitPictureSize(int fitWidth, int fitHeight, int* width, int* height);

}  // namespace sb
