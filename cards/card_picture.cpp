#include "cards/card_picture.h"

#include <cstring>
#include <memory>
#include <thread>

#include "cards/card_context.h"
#include "card_model/card_buffer.h"
#include "card_model/media/media_names.h"
#include "card_model/media/picture_image.h"
#include "platform/device_paths.h"
#include "platform/picture_decoder.h"
#include "platform/sound.h"
#include "platform/wide.h"
#include "ui/owners.h"

namespace sb {

namespace {

constexpr DWORD kDecodeWorkBytes = 512;
constexpr DWORD kDecodeMaxSide = 10000;
constexpr uint32_t kPictureJpeg = 3;
// Larger files do not fit a card the device could hold.
constexpr LONGLONG kMaxAttachmentBytes = 64ll << 20;

// One decode's data and where it is; each decode has its own, so a decode
// may run on a worker thread beside one on the user-interface thread.
struct DecodeSource {
  // The decoder is given this as its work buffer, so it has to outlive the call into it; being
  // static, it does.
  BYTE work[kDecodeWorkBytes];
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
};

DWORD CALLBACK ReadPictureData(LPSTR buffer, DWORD size, LPARAM param) {
  auto* source = reinterpret_cast<DecodeSource*>(param);
  if (!source || !source->data || source->at >= source->size) return 0;
  const size_t n = std::min<size_t>(size, source->size - source->at);
  std::memcpy(buffer, source->data + source->at, n);
  source->at += n;
  return static_cast<DWORD>(n);
}

void CALLBACK DecodeProgress(HBITMAP, BOOL, LPARAM) {}


}  // namespace

// A decode started on a worker thread as the card window opens, so that a
// photo is decoded while the sheet is being made instead of at the viewer's
// first paint. It reads its own copy of the bytes (the model's may go while
// it runs), wipes the copy once decoded, and is always waited for before it
// goes.
struct EarlyPictureDecode {
  const uint8_t* key = nullptr;  // the model's bytes it was made from
  size_t size = 0;
  uint32_t sample = 0;
  uint32_t imageType = 0;
  SecureBytes copy;
  HBITMAP decoded = nullptr;  // the worker's, until taken into `bitmap`
  int result = 1;
  BitmapOwner bitmap;
  std::thread worker;
  ~EarlyPictureDecode() { Join(); }
  void Join() {
    if (!worker.joinable()) return;
    worker.join();
    bitmap.reset(decoded);
    decoded = nullptr;
  }
  bool For(const PictureAttachment& p, uint32_t pictureSample) const {
    return key == p.data.data() && size == p.data.size() && sample == pictureSample && imageType == p.imageType;
  }
  // Waits for the worker; the bitmap (then the caller's) and the result.
  int Take(HBITMAP* out) {
    Join();
    *out = bitmap.release();
    return result;
  }
};

namespace {

// A cheap fingerprint of the data (its start, its end and 16 windows
// between), so new bytes at an old address are noticed without hashing a
// whole photo at every paint.
uint32_t Sample(const uint8_t* data, size_t size) {
  // FNV-1a over selected ranges; mix stops at the end of the data, so short data is simply covered
  // more than once. For 170,000 bytes the windows start at 10,000, 20,000 and so on to 160,000,
  // and the last range starts at 165,904.
  uint32_t h = 2166136261u;
  auto mix = [&](size_t from, size_t n) {
    for (size_t i = from; i < size && i < from + n; ++i) h = (h ^ data[i]) * 16777619u;
  };
  mix(0, 4096);
  for (size_t k = 1; k <= 16; ++k) mix(size / 17 * k, 256);
  mix(size > 4096 ? size - 4096 : 0, 4096);
  return h;
}

void Forget(CardPictureState& s) {
  s.bitmap.reset();
  s.pixels = PixelView();
  s.images.Reset();
  s.imageBuilds = -1;
  s.imageBitmap.reset();
  s.overBudget = false;
}

// Decodes the model's picture when its bytes changed since the last look.
CardPictureState& Current(CardContext& cards) {
  CardPictureState& s = cards.picture;
  const PictureAttachment& p = cards.model.picture;
  const uint8_t* data = p.data.empty() ? nullptr : p.data.data();
  const uint32_t sample = data ? Sample(data, p.data.size()) : 0;
  if (data == s.data && p.data.size() == s.size && sample == s.sample) return s;
  Forget(s);
  s.data = data;
  s.size = p.data.size();
  s.sample = sample;
  std::shared_ptr<EarlyPictureDecode> early = std::move(s.early);
  if (!data) return s;
  HDC dc = GetDC(nullptr);
  HBITMAP bitmap = nullptr;
  const int decoded = early && early->For(p, sample) ? early->Take(&bitmap)
                                                     : DecodePicture(dc, p.imageType, data, p.data.size(), &bitmap);
  s.overBudget = decoded == kDecodeOverBudget;
  if (decoded == 0 && bitmap) {
    s.bitmap.reset(bitmap);
    DIBSECTION ds = {};
    if (GetObjectW(bitmap, sizeof(ds), &ds) == sizeof(ds) && ds.dsBm.bmBits && ds.dsBm.bmBitsPixel == 32)
      s.pixels = PixelView{ds.dsBm.bmWidth, ds.dsBm.bmHeight, static_cast<const uint32_t*>(ds.dsBm.bmBits)};
  }
  ReleaseDC(nullptr, dc);
  return s;
}

HBITMAP DibOf(const PixelView& image) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = image.width;
  // A negative height makes the DIB top-down, the same row order as the source. At 32 bits a pixel
  // rows have no padding, so one memcpy copies the image.
  bi.bmiHeader.biHeight = -image.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) std::memcpy(bits, image.px, static_cast<size_t>(image.width) * image.height * sizeof(uint32_t));
  return dib;
}

// The whole file at the path, or false (too large, empty, unreadable).
bool ReadWholeFile(const wchar_t* path, SecureBytes* out) {
  std::wstring host = ResolveDevicePath(path);
  if (host.empty()) return false;
  HandleOwner file(CreateFileW(host.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE || !file) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxAttachmentBytes) return false;
  try {
    out->assign(static_cast<size_t>(size.QuadPart), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t done = 0;
  while (done < out->size()) {
    DWORD got = 0;
    // Reads at most 1 MiB at a time. A read of 0 bytes before the expected size means the file
    // became shorter and counts as a failure; `out` may then be partly filled, so callers read
    // into a local buffer and drop it.
    if (!ReadFile(file.get(), out->data() + done, static_cast<DWORD>(std::min<size_t>(out->size() - done, 1 << 20)),
                  &got, nullptr) ||
        got == 0)
      return false;
    done += got;
  }
  return true;
}

}  // namespace

int DecodePicture(HDC dc, uint32_t imageType, const uint8_t* data, size_t size, HBITMAP* bitmap) {
  *bitmap = nullptr;
  int depth = dc ? GetDeviceCaps(dc, BITSPIXEL) : 16;
  if (depth == 16 && imageType == kPictureJpeg) depth = 24;
  auto source = std::make_unique<DecodeSource>();
  source->data = data;
  source->size = data ? size : 0;
  ImageDecodeRequest r = {};
  r.requestSize = sizeof(r);
  r.workBuffer = source->work;
  r.workBufferSize = kDecodeWorkBytes;
  r.bytesInWorkBuffer = 0;
  r.bitmap = bitmap;
  r.renderer = nullptr;
  r.bitsPerPixel = depth;
  r.param = reinterpret_cast<LPARAM>(source.get());
  r.dc = dc;
  r.scale = 100;
  r.maxWidth = kDecodeMaxSide;
  r.maxHeight = kDecodeMaxSide;
  r.read = ReadPictureData;
  r.progress = DecodeProgress;
  r.transparentColour = static_cast<COLORREF>(-1);
  const HRESULT hr = DecompressImageIndirect(&r);
  if (hr == kPictureOverBudget) return kDecodeOverBudget;
  return SUCCEEDED(hr) && *bitmap ? 0 : 1;
}

void PrepareCardPicture(CardContext& cards) {
  CardPictureState& s = cards.picture;
  const PictureAttachment& p = cards.model.picture;
  if (!p.Present()) return;  // not drawn: decoded only if a page asks
  const uint32_t sample = Sample(p.data.data(), p.data.size());
  if (p.data.data() == s.data && p.data.size() == s.size && sample == s.sample) return;  // decoded already
  if (s.early && s.early->For(p, sample)) return;  // being decoded
  s.early.reset();
  auto early = std::make_shared<EarlyPictureDecode>();
  early->key = p.data.data();
  early->size = p.data.size();
  early->sample = sample;
  early->imageType = p.imageType;
  try {
    early->copy.assign(p.data.begin(), p.data.end());
    EarlyPictureDecode* e = early.get();
    early->worker = std::thread([e] {
      HDC dc = GetDC(nullptr);
      e->result = DecodePicture(dc, e->imageType, e->copy.data(), e->copy.size(), &e->decoded);
      ReleaseDC(nullptr, dc);
      SecureBytes().swap(e->copy);  // the card's bytes wiped as soon as they are decoded
    });
  } catch (const std::exception&) {
    return;  // no memory or no thread: the first paint decodes it
  }
  s.early = std::move(early);
}

int LoadPictureFile(CardContext& cards, const wchar_t* path) {
  EmptyPicture(cards.model);
  PictureAttachment& p = cards.model.picture;
  SecureBytes data;
  if (!path || !ReadWholeFile(path, &data)) return 0;
  p.data = std::move(data);
  p.name = FileNameOfPath(ToU(path));
  if (p.name.size() > 259) p.name.resize(259);
  p.imageType = PictureTypeFromName(p.name, p.imageType);
  p.position = kNewPicturePosition;
  return 1;
}

int LoadSoundFile(CardContext& cards, const wchar_t* path) {
  StopCardSound(cards);
  EmptySound(cards.model);
  SoundAttachment& s = cards.model.sound;
  SecureBytes data;
  if (!path || !ReadWholeFile(path, &data)) return 0;
  s.data = std::move(data);
  s.name = FileNameOfPath(ToU(path));
  if (s.name.size() > 259) s.name.resize(259);
  return 1;
}

HBITMAP PictureBitmap(CardContext& cards, int* width, int* height) {
  CardPictureState& s = Current(cards);
  if (width) *width = s.pixels.empty() ? 0 : s.pixels.width;
  if (height) *height = s.pixels.empty() ? 0 : s.pixels.height;
  return s.pixels.empty() ? nullptr : s.bitmap.get();
}

HBITMAP PictureImage(CardContext& cards, int position, int width, int height, bool compose, COLORREF colour) {
  CardPictureState& s = Current(cards);
  const PixelView image = s.images.Image(s.pixels, position, width, height, compose, colour);
  if (image.empty()) return nullptr;
  if (image.px == s.pixels.px) return s.bitmap.get();  // the picture itself
  if (s.images.builds() != s.imageBuilds) {
    s.imageBitmap.reset(DibOf(image));
    s.imageBuilds = s.images.builds();
  }
  return s.imageBitmap.get();
}

bool PictureOverBudget(CardContext& cards) { return Current(cards).overBudget; }

void SetPictureWholeWindow(CardContext& cards, bool whole) { cards.picture.wholeWindow = whole; }
bool PictureWholeWindow(const CardContext& cards) { return cards.picture.wholeWindow; }

void PlayCardSound(CardContext& cards) {
  const SoundAttachment& s = cards.model.sound;
  if (!s.Present()) return;
  // From now on emptying the attachment stops the sound first.
  SetSoundStopHook(&StopWave);
  PlayWave(s.data.data(), s.data.size());
}

void StopCardSound(CardContext& cards) {
  if (cards.model.sound.Present()) StopWave();
}

}  // namespace sb
