// The colour page: the device's colour chooser, a full-screen page of colour
// swatches picked with the stylus, in place of the desktop's colour dialog
// (sized for a desktop, it does not fit the device screen and wants a
// keyboard).
//
// The page (template IDD_COLOUR_PAGE of the resource library) shows a grid of
// 48 basic colours, the 16 custom colours it is given, and the colour chosen
// so far beside the one it started with. A tap on a swatch chooses its
// colour; OK (the title bar's button or the menu bar's) ends the page with
// it, Cancel with the starting colour. A starting colour that is in neither
// grid stays chosen until a swatch is tapped.
//
// The swatch grids are controls of the window class kSwatchGridClass, one
// per grid; tests find a swatch's place with SwatchRect.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstddef>

namespace sb {

constexpr wchar_t kSwatchGridClass[] = L"SafebinderMax.Swatches";
constexpr size_t kBasicColourCount = 48;
constexpr size_t kCustomColourCount = 16;

// The basic colours, 8 to a row.
const COLORREF* BasicColours();

// Runs the page owned by `owner`, starting at `initial`, with `custom`
// (kCustomColourCount entries) as the custom colours. Returns the chosen
// colour, or `initial` when cancelled or when the page cannot be shown (no
// resource library).
COLORREF RunColourPage(HWND owner, COLORREF initial, const COLORREF* custom);

// The client rectangle of swatch `index` of a grid control; false for an
// index outside it.
bool SwatchRect(HWND grid, size_t index, RECT* rc);

}  // namespace sb
