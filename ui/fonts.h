// The shared fonts, icon image lists and colour helpers of every screen.
//
// The process owns the 24 fonts and the two image lists: callers never
// delete what they get. Fonts 0 to 15 are made once; each request for 16 to
// 23 (the tree and list fonts) deletes the cached one and makes a new one,
// so a changed ClearType setting takes effect, which means a caller must
// not keep an older tree font after asking again. Threads: the
// user-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace sb {

constexpr int kAppFontCount = 24;
constexpr int kFirstTreeFont = 16;

// The font of the table, or null for an index outside 0 to 23. Fonts 16 to
// 23 are made with ClearType when `clearType` is set (the caller's settings
// choice); the others ignore it.
HFONT GetAppFont(int index, bool clearType = false);

// The tree and list font for the settings' size and bold fields: 16 + 2c + b.
int TreeFontIndex(unsigned size, unsigned bold);

// Deletes every cached font (also done when the process ends).
void ReleaseAppFonts();

// The 16- and 32-pixel icon lists, made on first use from the library's
// icon strips; null while the library is not bound.
HIMAGELIST GetSmallImageList();
HIMAGELIST GetLargeImageList();
void ReleaseImageLists();

// 2 to the power of the device display's depth below 32 bits; 0 for 32 or more.
uint32_t DisplayColourCount();

// The colour display flag: 1 until the tree finds a display of fewer than 8
// bits per pixel; dialogs colour their texts only while it is set.
int ColourDisplayFlag();
void ClearColourDisplayFlag();
void ResetColourDisplayFlagForTesting();

// The colour page (ui/colour_page.h) owned by `owner`, starting at
// `initial`, with the custom colours of the display's depth; the chosen
// colour, or `initial` when cancelled.
COLORREF PickColour(HWND owner, COLORREF initial);

// The custom colour set PickColour would use now (16 entries).
const COLORREF* CustomColoursForDisplay();

}  // namespace sb
