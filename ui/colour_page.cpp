/*
 * Shows a modal page where the user picks a colour from a basic or a custom grid, and hands the
 * pick back to the caller. RunColourPage registers the grid's window class, which the dialog needs
 * before it can be created, and runs the dialog over a ColourPage on its own stack. Page and grids
 * talk by window messages: a tap sets the grid's selection and sends WM_COMMAND to the page, which
 * clears the other grid, reads the colour back and shows it beside the starting one. OK returns
 * the chosen colour, any other ending the starting one.
 */
#include "ui/colour_page.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/dialog_tag.h"
#include "platform/menu_bar.h"
#include "platform/shell.h"
#include "platform/window_slot.h"
#include "res/resource.h"
#include "ui/activity.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {
namespace {

// ---- The swatch grid -----------------------------------------------------------

// Messages of the grid: its colours (wParam count, lParam the colours,
// copied), its columns (wParam), the chosen swatch (wParam index, -1 for
// none) and a swatch's colour (wParam index). A tap chooses the swatch under
// it and tells the parent with WM_COMMAND, code kSwatchTapped.
constexpr UINT SWM_SETCOLOURS = WM_USER + 1;
constexpr UINT SWM_SETCOLUMNS = WM_USER + 2;
constexpr UINT SWM_SETSEL = WM_USER + 3;
constexpr UINT SWM_GETSEL = WM_USER + 4;
constexpr UINT SWM_GETCOLOUR = WM_USER + 5;
// Answers with the number of swatches, 0 for a window without state.
constexpr UINT SWM_GETCOUNT = WM_USER + 6;
constexpr WORD kSwatchTapped = 1;
// Style: shows colours only, taps choose nothing.
constexpr DWORD SWS_DISPLAY = 0x0001;

// State of one swatch window, held in its GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY.
// `selected` is -1 or an index into `colours`; the messages that change either one keep it so.
struct Grid {
  std::vector<COLORREF> colours;
  int columns = 8;
  int selected = -1;
};

// Null until WM_NCCREATE has stored the state, which is why the message handlers test it.
Grid* GridOf(HWND hwnd) { return reinterpret_cast<Grid*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// The cell of swatch i: the grid's client area in equal cells, centred.
bool CellRect(HWND hwnd, const Grid& g, size_t i, RECT* cell) {
  // Passing this check means there is at least one colour and one column, so neither division
  // below can be by zero.
  if (i >= g.colours.size() || g.columns <= 0) return false;
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int cols = g.columns;
  // Rounded up so that a part-filled last row counts: 48 colours in 8 columns give 6 rows, 9
  // colours give 2.
  const int rows = static_cast<int>((g.colours.size() + cols - 1) / cols);
  const int w = rc.right / cols, h = rc.bottom / rows;
  // Whole-pixel cells leave a remainder, which is split between the sides: a width of 235 in 8
  // columns gives cells of 29, 232 in all, and starts them at 1.
  const int left = (rc.right - w * cols) / 2, top = (rc.bottom - h * rows) / 2;
  // Swatches run row by row: in 8 columns, swatch 10 is in column 2 of row 1, both counted from 0.
  const int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
  SetRect(cell, left + c * w, top + r * h, left + (c + 1) * w, top + (r + 1) * h);
  return true;
}

// Draws the whole client area, background first, because WM_ERASEBKGND leaves the erasing to it.
void PaintGrid(HWND hwnd, const Grid& g) {
  PaintDc paint(hwnd);
  HDC dc = paint.get();
  RECT all;
  GetClientRect(hwnd, &all);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (size_t i = 0; i < g.colours.size(); ++i) {
    RECT cell;
    CellRect(hwnd, g, i, &cell);
    // The chosen swatch stands in a frame of the highlight colour, the
    // others in the cell's white margin.
    if (static_cast<int>(i) == g.selected) {
      HBRUSH mark = GetSysColorBrush(COLOR_HIGHLIGHT);
      RECT ring = cell;
      // Two one-pixel frames make the ring. In a 30-pixel cell they take pixels 0 and 1, pixel 2
      // stays white, the black border is at 3 and the colour fills 4 to 25, so the ring never
      // touches the swatch.
      for (int k = 0; k < 2; ++k) {
        FrameRect(dc, &ring, mark);
        InflateRect(&ring, -1, -1);
      }
    }
    RECT swatch = cell;
    InflateRect(&swatch, -3, -3);
    FrameRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&swatch, -1, -1);
    BrushOwner fill(CreateSolidBrush(g.colours[i]));
    FillRect(dc, &swatch, fill.get());
  }
}

// Notes activity before anything else, so a tap on a display grid or beside the cells also counts
// as the user being there. The page runs in a modal loop, which does not stamp input by itself.
void TapGrid(HWND hwnd, Grid* g, POINT at) {
  NoteActivity();
  if (GetWindowLongW(hwnd, GWL_STYLE) & SWS_DISPLAY) return;
  for (size_t i = 0; i < g->colours.size(); ++i) {
    RECT cell;
    // The same CellRect that painting uses, so the swatch hit is the one drawn there; a tap in the
    // left-over edge chooses nothing.
    if (CellRect(hwnd, *g, i, &cell) && PtInRect(&cell, at)) {
      g->selected = static_cast<int>(i);
      InvalidateRect(hwnd, nullptr, FALSE);
      // Sent after `selected` is set, because the page asks for SWM_GETSEL while it handles this
      // very message.
      SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), kSwatchTapped),
                   reinterpret_cast<LPARAM>(hwnd));
      return;
    }
  }
}

LRESULT CALLBACK GridProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Grid* g = GridOf(hwnd);
  switch (msg) {
    case WM_NCCREATE:
      // Returning FALSE here makes the window's creation fail, so a grid without its state does
      // not come into being when memory runs out.
      if (!AdoptWindowState(hwnd, GWLP_USERDATA, std::unique_ptr<Grid>(new (std::nothrow) Grid))) return FALSE;
      break;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window gets, so the state lasts through all the others.
      TakeWindowState<Grid>(hwnd, GWLP_USERDATA);
      break;
    case WM_PAINT:
      if (g) PaintGrid(hwnd, *g);
      return 0;
    // Claims the background as erased: PaintGrid fills it itself, and erasing first would make the
    // grid flicker.
    case WM_ERASEBKGND: return 1;
    // Cell sizes follow the client area, so a new size moves every swatch and the whole grid is
    // redrawn.
    case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
      // The casts to short keep the sign of the coordinates, which LOWORD and HIWORD would lose.
      if (g) TapGrid(hwnd, g, POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
      return 0;
    case SWM_SETCOLOURS:
      if (!g) return 0;
      // Copied during the message, so the sender's array may go once SendMessageW returns;
      // ShowChosen passes a local one.
      g->colours.assign(reinterpret_cast<const COLORREF*>(lp), reinterpret_cast<const COLORREF*>(lp) + wp);
      // A shorter list can leave the selection past its end; it is dropped then and otherwise
      // kept.
      if (g->selected >= static_cast<int>(g->colours.size())) g->selected = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case SWM_SETCOLUMNS:
      if (g && wp > 0) g->columns = static_cast<int>(wp);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case SWM_SETSEL:
      // An index past the end clears the selection: with 48 colours, 47 is taken and 48 becomes
      // -1. A WPARAM of -1 turns back into the int -1 and is stored as it is.
      if (g) g->selected = static_cast<int>(wp) < static_cast<int>(g->colours.size()) ? static_cast<int>(wp) : -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case SWM_GETSEL: return g ? g->selected : -1;
    case SWM_GETCOUNT: return g ? static_cast<LRESULT>(g->colours.size()) : 0;
    // An index out of range answers 0, which is also black, so the caller has to know that the
    // index is valid.
    case SWM_GETCOLOUR: return g && wp < g->colours.size() ? g->colours[wp] : 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Can be called before each page: once the class is registered, GetClassInfoW finds it and nothing
// more is done.
void RegisterGridClass() {
  WNDCLASSW wc = {};
  if (GetClassInfoW(GetModuleHandleW(nullptr), kSwatchGridClass, &wc)) return;
  // Global: the page's template comes from the resource library, whose
  // instance the dialog manager creates the grids with.
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = GridProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kSwatchGridClass;
  RegisterClassW(&wc);
}

// ---- The page ------------------------------------------------------------------

// Eight hues from light to dark, then greys from white to black.
const COLORREF kBasic[kBasicColourCount] = {
    RGB(255, 153, 153), RGB(255, 204, 153), RGB(255, 255, 153), RGB(153, 230, 153),
    RGB(153, 230, 230), RGB(153, 153, 255), RGB(204, 153, 230), RGB(255, 153, 255),
    RGB(255, 80, 80),   RGB(255, 160, 64),  RGB(255, 255, 80),  RGB(80, 208, 80),
    RGB(80, 208, 208),  RGB(80, 80, 255),   RGB(160, 80, 208),  RGB(255, 80, 255),
    RGB(255, 0, 0),     RGB(255, 128, 0),   RGB(255, 255, 0),   RGB(0, 192, 0),
    RGB(0, 192, 192),   RGB(0, 0, 255),     RGB(128, 0, 192),   RGB(255, 0, 255),
    RGB(192, 0, 0),     RGB(192, 96, 0),    RGB(192, 192, 0),   RGB(0, 128, 0),
    RGB(0, 128, 128),   RGB(0, 0, 192),     RGB(96, 0, 144),    RGB(192, 0, 192),
    RGB(128, 0, 0),     RGB(128, 64, 0),    RGB(128, 128, 0),   RGB(0, 80, 0),
    RGB(0, 80, 80),     RGB(0, 0, 128),     RGB(64, 0, 96),     RGB(128, 0, 128),
    RGB(255, 255, 255), RGB(224, 224, 224), RGB(192, 192, 192), RGB(160, 160, 160),
    RGB(128, 128, 128), RGB(96, 96, 96),    RGB(48, 48, 48),    RGB(0, 0, 0),
};

// One run of the page. `initial` stays as given, `chosen` follows the taps, and `custom` is
// borrowed from the caller and read while the dialog is being set up.
struct ColourPage {
  COLORREF initial = 0;
  COLORREF chosen = 0;
  const COLORREF* custom = nullptr;
  ShellActivateInfo shell{};
};

// Null for messages that arrive before WM_INITDIALOG has stored the page, such as WM_SETFONT.
ColourPage* PageOf(HWND dlg) { return reinterpret_cast<ColourPage*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

void Place(HWND dlg, int id, int x, int y, int w, int h) {
  if (HWND c = GetDlgItem(dlg, id)) SetWindowPos(c, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lays the page out for its client area: the basic grid's square-ish cells
// as wide as the screen allows and as tall as leaves room for the rest.
void LayOut(HWND dlg) {
  RECT rc;
  GetClientRect(dlg, &rc);
  constexpr int kMargin = 4, kLabelH = 16, kGap = 4, kChosenH = 28;
  const int width = rc.right - 2 * kMargin;
  const int cellW = width / 8;
  // Both grids share this height, 6 basic rows and 2 custom ones, hence the division by 8 below. A
  // client area of 240 by 268 gives cells 29 wide, 188 to spare and cells 23 high, and the last
  // row ends at 260.
  const int spare = rc.bottom - (2 * kLabelH + kChosenH + 4 * kGap + kMargin);
  // Cells are no taller than wide and no lower than 8 pixels. On a very short area the floor wins
  // and the page runs past the bottom edge.
  const int cellH = std::max(8, std::min(cellW, spare / 8));
  int y = kMargin;
  Place(dlg, IDC_COLOUR_BASIC_LABEL, kMargin + 2, y, width - 2, kLabelH);
  y += kLabelH;
  Place(dlg, IDC_COLOUR_BASIC, kMargin, y, cellW * 8, cellH * 6);
  y += cellH * 6 + kGap;
  Place(dlg, IDC_COLOUR_CUSTOM_LABEL, kMargin + 2, y, width - 2, kLabelH);
  y += kLabelH;
  Place(dlg, IDC_COLOUR_CUSTOM, kMargin, y, cellW * 8, cellH * 2);
  y += cellH * 2 + 2 * kGap;
  constexpr int kChosenLabelW = 64;
  Place(dlg, IDC_COLOUR_CHOSEN_LABEL, kMargin + 2, y, kChosenLabelW, kChosenH);
  Place(dlg, IDC_COLOUR_CHOSEN, kMargin + kChosenLabelW, y, cellW * 4, kChosenH);
}

HWND GridIn(HWND dlg, int id) { return GetDlgItem(dlg, id); }

// The chosen colour beside the starting one.
void ShowChosen(HWND dlg, const ColourPage& p) {
  // Starting colour left, chosen one right, in the two columns that OnInit sets for this grid.
  const COLORREF both[2] = {p.initial, p.chosen};
  SendMessageW(GridIn(dlg, IDC_COLOUR_CHOSEN), SWM_SETCOLOURS, 2, reinterpret_cast<LPARAM>(both));
}

// Marks the first swatch of the colour, in the basic grid or else the custom one.
void MarkColour(HWND dlg, COLORREF colour) {
  HWND basic = GridIn(dlg, IDC_COLOUR_BASIC), custom = GridIn(dlg, IDC_COLOUR_CUSTOM);
  const COLORREF* end = kBasic + kBasicColourCount;
  const COLORREF* b = std::find(kBasic, end, colour);
  // A pointer difference is the index: RGB(255, 0, 0) is entry 16, the first swatch of the third
  // row. A colour missing from the table clears the basic grid's mark.
  SendMessageW(basic, SWM_SETSEL, b != end ? static_cast<WPARAM>(b - kBasic) : static_cast<WPARAM>(-1), 0);
  WPARAM c = static_cast<WPARAM>(-1);
  // The custom grid is searched only when the basic one has no match, so a colour present in both
  // is marked once. With no match anywhere, both marks are cleared.
  if (b == end) {
    for (size_t i = 0; i < kCustomColourCount; ++i) {
      if (static_cast<COLORREF>(SendMessageW(custom, SWM_GETCOLOUR, i, 0)) == colour) {
        c = i;
        break;
      }
    }
  }
  SendMessageW(custom, SWM_SETSEL, c, 0);
}

void OnInit(HWND dlg, ColourPage* p) {
  // Stored first, so that messages raised by the calls below, a WM_SIZE for one, already find the
  // page.
  SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
  TagDialogTemplate(dlg, IDD_COLOUR_PAGE);
  InitShellActivateInfo(&p->shell);
  SetWindowTextW(dlg, ResString(IDS_COLOUR_TITLE));
  ShellInitDialog(dlg, SHELL_DIALOG_OK_BUTTON | SHELL_DIALOG_FULLSCREEN);
  const MenuBarTextButton buttons[] = {{IDOK, ResString(IDS_COLOUR_OK)}, {IDCANCEL, ResString(IDS_COLOUR_CANCEL)}};
  CreateTextMenuBar(dlg, buttons, 2);
  // The grids get their colours before MarkColour runs: it reads the custom ones back from the
  // grid, and SWM_SETSEL on an empty grid would select nothing.
  SendMessageW(GridIn(dlg, IDC_COLOUR_BASIC), SWM_SETCOLOURS, kBasicColourCount, reinterpret_cast<LPARAM>(kBasic));
  SendMessageW(GridIn(dlg, IDC_COLOUR_CUSTOM), SWM_SETCOLOURS, kCustomColourCount,
               reinterpret_cast<LPARAM>(p->custom));
  SendMessageW(GridIn(dlg, IDC_COLOUR_CHOSEN), SWM_SETCOLUMNS, 2, 0);
  ShowChosen(dlg, *p);
  MarkColour(dlg, p->chosen);
  LayOut(dlg);
}

void OnTapped(HWND dlg, ColourPage* p, int id) {
  HWND grid = GridIn(dlg, id);
  const LRESULT i = SendMessageW(grid, SWM_GETSEL, 0, 0);
  if (i < 0) return;
  // One swatch is chosen at a time, across both grids.
  SendMessageW(GridIn(dlg, id == IDC_COLOUR_BASIC ? IDC_COLOUR_CUSTOM : IDC_COLOUR_BASIC), SWM_SETSEL,
               static_cast<WPARAM>(-1), 0);
  // Read from the tapped grid itself, so basic and custom swatches take the same path.
  p->chosen = static_cast<COLORREF>(SendMessageW(grid, SWM_GETCOLOUR, static_cast<WPARAM>(i), 0));
  ShowChosen(dlg, *p);
}

// Returns TRUE for the commands it handles and FALSE for the rest. The grids' ids count only
// together with kSwatchTapped.
INT_PTR OnCommand(HWND dlg, ColourPage* p, int id, int code) {
  NoteActivity();
  if ((id == IDC_COLOUR_BASIC || id == IDC_COLOUR_CUSTOM) && code == kSwatchTapped) {
    OnTapped(dlg, p, id);
  } else if (id == IDOK) {
    EndDialog(dlg, IDOK);
  } else if (id == IDCANCEL) {
    p->chosen = p->initial;
    EndDialog(dlg, IDCANCEL);
  } else {
    return FALSE;
  }
  return TRUE;
}

INT_PTR CALLBACK ColourPageProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    OnInit(dlg, reinterpret_cast<ColourPage*>(lp));
    return TRUE;
  }
  ColourPage* p = PageOf(dlg);
  if (!p) return FALSE;
  switch (msg) {
    case WM_COMMAND: return OnCommand(dlg, p, LOWORD(wp), HIWORD(wp));
    // FALSE after the shell helper, here and in the next two cases, lets the dialog manager do its
    // own part as well.
    case WM_ACTIVATE: ShellHandleActivate(dlg, wp, lp, &p->shell); return FALSE;
    case WM_SETTINGCHANGE: ShellHandleSettingChange(dlg, wp, lp, &p->shell); return FALSE;
    case WM_SIZE: LayOut(dlg); return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
      // The colour messages take the brush straight from the dialog procedure's return value. It
      // is a stock object, so nobody has to delete it.
      return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
  }
  return FALSE;
}

}  // namespace

// The table is static, so the pointer stays valid; it holds kBasicColourCount entries.
const COLORREF* BasicColours() { return kBasic; }

// Blocks until the page closes. `custom` must point to kCustomColourCount colours. A cancelled
// page, one that could not be shown and an OK on the unchanged colour all return `initial`, so the
// caller cannot tell them apart.
COLORREF RunColourPage(HWND owner, COLORREF initial, const COLORREF* custom) {
  RegisterGridClass();
  ColourPage page;
  page.initial = page.chosen = initial;
  page.custom = custom;
  const INT_PTR r = ResDialog(IDD_COLOUR_PAGE, owner, ColourPageProc, reinterpret_cast<LPARAM>(&page));
  return r == IDOK ? page.chosen : initial;
}

// Gives a swatch's cell in the grid's client coordinates, false for an index out of range. The
// class name is checked first because another window's user data would not point to a Grid.
bool SwatchRect(HWND grid, size_t index, RECT* rc) {
  wchar_t cls[64] = L"";
  if (!GetClassNameW(grid, cls, 64) || lstrcmpiW(cls, kSwatchGridClass) != 0) return false;
  Grid* g = GridOf(grid);
  return g && CellRect(grid, *g, index, rc);
}

}  // namespace sb
