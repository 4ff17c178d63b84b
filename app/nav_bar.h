// The navigation bar across the top of the main window in wallet mode: a
// flat toolbar of four buttons (title with drop-down, spacer, status, empty
// last entry) in font 0. The title button opens the category menu; the
// status shows the wallet's lock state in red or green. The main window owns
// the bar as its child (control id 2001). Threads: the user-interface thread.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace sb {

constexpr int kNavBarHeight = 22;

HWND CreateNavBar(HWND parent);

// Fits a text into `limit` pixels in the font selected into dc: when it is
// wider, characters are dropped from the end until the rest plus ".." fits,
// and ".." is appended. Returns the width of the result.
int FitText(HDC dc, std::wstring* text, int limit);

// Updates the title and/or the status (null: unchanged). Texts that do not
// fit their half of the bar end in "..".
void SetNavTexts(HWND bar, const wchar_t* title, const wchar_t* status);

// The bar's texts as shown (for tests).
std::wstring NavTitle(HWND bar);
std::wstring NavStatus(HWND bar);

// The bar's custom-draw handler; the main window forwards NM_CUSTOMDRAW.
LRESULT NavBarCustomDraw(HWND bar, NMTBCUSTOMDRAW* draw, bool walletLocked);

}  // namespace sb
