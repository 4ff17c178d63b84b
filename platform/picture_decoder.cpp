/*
 * Turns the bytes of a picture file into a 32-bit bitmap, using WIC on the calling thread. The
 * indirect call gathers the whole file through the caller's read callback and passes it to the
 * in-memory entry points, which check size, header and pixel budget in that order before any codec
 * runs. Decode then chains stream, decoder, frame, converter and, for a picture too big to fit, a
 * scaler; pixels flow through that chain when they are copied into the DIB. The imaging factory is
 * the one state kept between calls, one for each thread.
 */
#include "platform/picture_decoder.h"

#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/device_screen.h"
#include "platform/media_probe.h"
#include "platform/owners.h"

namespace sb {
namespace {

// Holds one COM reference and releases it at scope end. Taking its address exposes the raw slot
// without releasing what is there, so pass it only while empty. Don't copy one: both copies would
// release the same reference.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// COM and the imaging factory, made on a thread's first decode and kept
// for the thread's life: starting COM and loading the codecs anew for every
// picture costs more than decoding a photo.
struct ThreadImaging {
  // Runs before the constructor body, so COM is started by the time the factory is created.
  // S_FALSE also counts as success and needs its matching CoUninitialize.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IWICImagingFactory* factory = nullptr;
  ThreadImaging() {
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory))))
      factory = nullptr;
  }
  // The factory goes first, since its code may be unloaded once COM is shut down.
  ~ThreadImaging() {
    if (factory) factory->Release();
    if (SUCCEEDED(com)) CoUninitialize();
  }
};

// A failed creation is remembered too: that thread gets null on every later call, without another
// try.
IWICImagingFactory* Factory() {
  thread_local ThreadImaging imaging;
  return imaging.factory;
}

constexpr HRESULT kRefused = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr HRESULT kTooLarge = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);

HBITMAP TopDownDib(UINT width, UINT height, void** bits) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = static_cast<LONG>(width);
  // A negative height makes the first row in memory the top one, the order in which CopyPixels
  // delivers rows.
  bi.bmiHeader.biHeight = -static_cast<LONG>(height);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// BGRA with straight alpha onto white, alpha byte cleared.
void OntoWhite(uint32_t* px, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = px[i];
    const uint32_t a = p >> 24;
    if (a == 255) {
      px[i] = p & 0xFFFFFF;
      continue;
    }
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t c = (p >> shift) & 0xFF;
      // Each channel is weighted by alpha and white by the rest: channel 100 at alpha 128 gives
      // (12800 + 32385) / 255 = 177, and alpha 0 gives 255.
      out |= ((c * a + 255 * (255 - a)) / 255) << shift;
    }
    px[i] = out;
  }
}

HRESULT Decode(const uint8_t* data, size_t size, UINT width, UINT height, int fitWidth, int fitHeight,
               HBITMAP* out) {
  IWICImagingFactory* factory = Factory();
  if (!factory) return E_FAIL;
  HRESULT hr = S_OK;
  ComPtr<IStream> stream;
  stream.p = SHCreateMemStream(data, static_cast<UINT>(size));
  if (!stream.p) return E_OUTOFMEMORY;
  ComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
  if (FAILED(hr)) return hr;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, &frame))) return hr;
  UINT fw = 0, fh = 0;
  if (FAILED(hr = frame->GetSize(&fw, &fh))) return hr;
  // The decoder's idea of the size must be within what the header claimed.
  if (fw == 0 || fh == 0 || fw > width || fh > height) return kRefused;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(&converter))) return hr;
  // Whatever format the frame has, the rest of the chain sees BGRA with straight alpha, which
  // OntoWhite expects.
  hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                             WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return hr;
  // Scaled straight from the decoder's rows: no bitmap at the file's size
  // is made here.
  int tw = static_cast<int>(fw), th = static_cast<int>(fh);
  FitPictureSize(fitWidth, fitHeight, &tw, &th);
  IWICBitmapSource* source = converter.p;
  ComPtr<IWICBitmapScaler> scaler;
  if (tw != static_cast<int>(fw) || th != static_cast<int>(fh)) {
    if (FAILED(hr = factory->CreateBitmapScaler(&scaler))) return hr;
    hr = scaler->Initialize(converter.p, static_cast<UINT>(tw), static_cast<UINT>(th), WICBitmapInterpolationModeFant);
    if (FAILED(hr)) return hr;
    source = scaler.p;
  }
  void* bits = nullptr;
  BitmapOwner dib(TopDownDib(static_cast<UINT>(tw), static_cast<UINT>(th), &bits));
  if (!dib || !bits) return kTooLarge;
  const UINT stride = static_cast<UINT>(tw) * 4;
  // Damaged picture data may show up only here; the owner then frees the half-filled bitmap on
  // return.
  hr = source->CopyPixels(nullptr, stride, stride * static_cast<UINT>(th), static_cast<BYTE*>(bits));
  if (FAILED(hr)) return hr;
  OntoWhite(static_cast<uint32_t*>(bits), static_cast<size_t>(tw) * th);
  *out = dib.release();
  return S_OK;
}

}  // namespace

void FitPictureSize(int fitWidth, int fitHeight, int* width, int* height) {
  const int64_t w = *width, h = *height;
  if (fitWidth <= 0 || fitHeight <= 0 || w <= 0 || h <= 0 || (w <= fitWidth && h <= fitHeight)) return;
  // Cross-multiplied to compare the proportions without division, in 64 bits so the products don't
  // overflow. 1000 x 500 into 240 x 320: 320000 > 120000, so the width limits and the result is
  // 240 x 120.
  if (w * fitHeight > h * fitWidth) {  // the width limits
    *width = fitWidth;
    *height = static_cast<int>(std::max<int64_t>(1, h * fitWidth / w));
  } else {
    *height = fitHeight;
    *width = static_cast<int>(std::max<int64_t>(1, w * fitHeight / h));
  }
}

HRESULT DecodePictureBytes(const uint8_t* data, size_t size, int maxWidth, int maxHeight, HBITMAP* bitmap) {
  return DecodePictureToFit(data, size, maxWidth, maxHeight, DeviceScreenWidth(), DeviceScreenHeight(), bitmap);
}

HRESULT DecodePictureToFit(const uint8_t* data, size_t size, int maxWidth, int maxHeight, int fitWidth,
                           int fitHeight, HBITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  if (!data || size == 0 || size > kDecoderMaxFileBytes) return kRefused;
  // No limit given, or one above the cap, becomes the cap: 0 and 20000 both turn into 10000.
  if (maxWidth <= 0 || maxWidth > kDecoderMaxSide) maxWidth = kDecoderMaxSide;
  if (maxHeight <= 0 || maxHeight > kDecoderMaxSide) maxHeight = kDecoderMaxSide;
  PictureProbe probe;
  if (!ProbePicture(data, size, &probe)) return kRefused;
  if (probe.width > static_cast<uint32_t>(maxWidth) || probe.height > static_cast<uint32_t>(maxHeight))
    return kTooLarge;
  if (!PictureWithinBudget(probe)) return kPictureOverBudget;
  return Decode(data, size, probe.width, probe.height, fitWidth, fitHeight, bitmap);
}

HRESULT DecompressImageIndirect(ImageDecodeRequest* r) {
  if (!r || !r->bitmap) return E_INVALIDARG;
  *r->bitmap = nullptr;
  if (r->requestSize != sizeof(ImageDecodeRequest) || !r->read) return E_INVALIDARG;
  if (r->scale != 100 || !r->workBuffer || r->workBufferSize == 0 || r->bytesInWorkBuffer > r->workBufferSize)
    return E_INVALIDARG;
  // Bytes already in the work buffer are the start of the file; they are copied out now because
  // the first read overwrites them.
  std::vector<uint8_t> data(r->workBuffer, r->workBuffer + r->bytesInWorkBuffer);
  for (;;) {
    const DWORD got = r->read(reinterpret_cast<LPSTR>(r->workBuffer), r->workBufferSize, r->param);
    if (got == 0) break;
    // Tested before the append, so a count larger than the buffer is never used to copy from it.
    if (got > r->workBufferSize || data.size() + got > kDecoderMaxFileBytes) return kTooLarge;
    data.insert(data.end(), r->workBuffer, r->workBuffer + got);
  }
  const HRESULT hr = DecodePictureBytes(data.data(), data.size(), r->maxWidth, r->maxHeight, r->bitmap);
  // Called once, after the bitmap is stored in the request, and not at all on failure.
  if (SUCCEEDED(hr) && r->progress) r->progress(*r->bitmap, TRUE, r->param);
  return hr;
}

}  // namespace sb
