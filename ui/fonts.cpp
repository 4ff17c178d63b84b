#include "ui/fonts.h"

#include "platform/device_screen.h"
#include "res/resource.h"
#include "ui/colour_page.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {

namespace {

// A positive height is taken by CreateFontW as the height of the character cell; weight 400 is
// normal and 700 bold.
struct FontSpec {
  int height;
  bool underline;
  int weight;
};

// The position in the table is the font's index, so entries must keep their order. TreeFontIndex
// counts on pairs of normal and bold, by rising size, from kFirstTreeFont on.
constexpr FontSpec kFonts[kAppFontCount] = {
    {13, false, 700}, {14, false, 700}, {13, false, 400}, {14, false, 400}, {16, false, 700},
    {18, false, 700}, {16, false, 700}, {13, false, 700}, {11, false, 400}, {15, false, 400},
    {25, false, 400}, {35, false, 400}, {50, false, 400}, {14, true, 400},  {14, true, 700},
    {13, true, 400},  {11, false, 400}, {11, false, 700}, {13, false, 400}, {13, false, 700},
    {14, false, 400}, {14, false, 700}, {16, false, 400}, {16, false, 700},
};

// The fonts and image lists are made once per process and shared by every
// screen; their owners delete what they still hold when the program ends.
FontOwner g_fonts[kAppFontCount];
ImageListOwner g_smallList;
ImageListOwner g_largeList;

// Process-wide as the device display is: what the tree found of its depth.
int g_colourDisplay = 1;

constexpr COLORREF kCustomDeep[16] = {
    RGB(239, 254, 233), RGB(222, 223, 222), RGB(204, 204, 255), RGB(204, 255, 102),
    RGB(51, 204, 204),  RGB(255, 204, 102), RGB(102, 255, 51),  RGB(102, 255, 255),
    RGB(255, 80, 80),   RGB(0, 102, 153),   RGB(102, 0, 204),   RGB(0, 0, 153),
    RGB(0, 102, 0),     RGB(255, 51, 204),  RGB(0, 51, 0),      RGB(255, 51, 0),
};

constexpr COLORREF kCustomShallow[16] = {
    RGB(0, 0, 0),       RGB(128, 128, 128), RGB(128, 0, 0),   RGB(128, 128, 0),
    RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(255, 255, 255), RGB(192, 192, 192), RGB(255, 0, 0),   RGB(255, 255, 0),
    RGB(0, 255, 0),     RGB(0, 255, 255),   RGB(0, 0, 255),   RGB(255, 0, 255),
};

HFONT MakeFont(int index, bool clearType) {
  const FontSpec& f = kFonts[index];
  DWORD quality = 0;
  if (index >= kFirstTreeFont && clearType) quality = CLEARTYPE_QUALITY;
  return CreateFontW(f.height, 0, 0, 0, f.weight, FALSE, f.underline ? TRUE : FALSE, FALSE, 0, 0, 0, quality,
                     0, L"Tahoma");
}

// Adds the icon strips in order; a strip the library lacks is skipped.
HIMAGELIST MakeList(int size, const UINT (*pairs)[2]) {
  HINSTANCE res = ResourceInstance();
  // Without the resource library there is no list. The owner then stays empty, and the next
  // request tries again.
  if (!res) return nullptr;
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 0, 128);
  if (!list) return nullptr;
  for (int i = 0; i < 4; ++i) {
    // The list copies the bitmaps; ours go when the strip is added.
    BitmapOwner image(static_cast<HBITMAP>(
        LoadImageW(res, MAKEINTRESOURCEW(pairs[i][0]), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BitmapOwner mask(static_cast<HBITMAP>(LoadImageW(res, MAKEINTRESOURCEW(pairs[i][1]), IMAGE_BITMAP, 0, 0, 0)));
    // Strips are appended, so an icon's index depends on the strips added before it.
    if (image) ImageList_Add(list, image.get(), mask.get());
  }
  return list;
}

// Each row is a strip and its mask. MakeList reads exactly four rows, and their order sets the
// icon indexes.
constexpr UINT kSmallStrips[4][2] = {{IDB_ICONS16_1, IDB_ICONS16_1_MASK},
                                     {IDB_ICONS16_2, IDB_ICONS16_2_MASK},
                                     {IDB_ICONS16_3, IDB_ICONS16_3_MASK},
                                     {IDB_ICONS16_4, IDB_ICONS16_4_MASK}};
constexpr UINT kLargeStrips[4][2] = {{IDB_ICONS32_1, IDB_ICONS32_1_MASK},
                                     {IDB_ICONS32_2, IDB_ICONS32_2_MASK},
                                     {IDB_ICONS32_3, IDB_ICONS32_3_MASK},
                                     {IDB_ICONS32_4, IDB_ICONS32_4_MASK}};

}  // namespace

HFONT GetAppFont(int index, bool clearType) {
  if (index < 0 || index >= kAppFontCount) return nullptr;
  FontOwner& slot = g_fonts[index];
  if (index >= kFirstTreeFont || !slot) slot.reset(MakeFont(index, clearType));
  return slot.get();
}

// Sizes up to 7, then 8, 9 and anything larger pick one of four pairs: size 9 in bold gives
// kFirstTreeFont + 2 * 2 + 1.
int TreeFontIndex(unsigned size, unsigned bold) {
  int c = size <= 7 ? 0 : size == 8 ? 1 : size == 9 ? 2 : 3;
  return kFirstTreeFont + 2 * c + (bold ? 1 : 0);
}

// Handles given out earlier are dead after this; the next GetAppFont makes the font again.
void ReleaseAppFonts() {
  for (FontOwner& f : g_fonts) f.reset();
}

HIMAGELIST GetSmallImageList() {
  if (!g_smallList) g_smallList.reset(MakeList(16, kSmallStrips));
  return g_smallList.get();
}

HIMAGELIST GetLargeImageList() {
  if (!g_largeList) g_largeList.reset(MakeList(32, kLargeStrips));
  return g_largeList.get();
}

void ReleaseImageLists() {
  g_smallList.reset();
  g_largeList.reset();
}

uint32_t DisplayColourCount() {
  int bpp = DeviceBitsPerPixel();
  // Shifting a 32-bit 1 by 32 or more is undefined, so such depths report 0 instead of a count. 16
  // bits give 65536, and a negative depth is taken as 0 and gives 1.
  if (bpp >= 32) return 0;
  if (bpp < 0) bpp = 0;
  return 1u << bpp;
}

int ColourDisplayFlag() { return g_colourDisplay; }
void ClearColourDisplayFlag() { g_colourDisplay = 0; }
void ResetColourDisplayFlagForTesting() { g_colourDisplay = 1; }

const COLORREF* CustomColoursForDisplay() {
  return DeviceBitsPerPixel() >= 8 ? kCustomDeep : kCustomShallow;
}

COLORREF PickColour(HWND owner, COLORREF initial) {
  // The device's own page: the desktop's colour dialog does not fit the
  // device screen and wants a keyboard.
  return RunColourPage(owner, initial, CustomColoursForDisplay());
}

}  // namespace sb
