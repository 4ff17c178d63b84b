#include "platform/dialog_scroll.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace sb {
namespace {

constexpr UINT_PTR kSubclassId = 0x5C40;
constexpr int kLine = 16;
constexpr int kMargin = 4;

struct ScrollState {
  int pos = 0;
  // What the bar shows, so a refresh that changes nothing touches nothing.
  bool bar = false;
  int extent = 0, page = 0;
  // Controls narrowed to clear the bar, with their widths before.
  std::vector<std::pair<HWND, int>> narrowed;
};

// Found again through a property: the subclass's own look-up is missing
// from the toolchain's import library.
constexpr wchar_t kStateProp[] = L"SafebinderMax.DialogScroll";

ScrollState* StateOf(HWND hwnd) { return static_cast<ScrollState*>(GetPropW(hwnd, kStateProp)); }

bool IsPlainDialog(HWND hwnd) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (lstrcmpW(cls, L"#32770") != 0) return false;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t child[32] = {};
    GetClassNameW(c, child, 32);
    if (lstrcmpW(child, WC_TABCONTROLW) == 0) return false;  // a property sheet
  }
  return true;
}

RECT ChildRect(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The bottom of the content, measured from its top (scroll position 0).
int ContentBottom(HWND hwnd, const ScrollState* s) {
  // Hidden controls do not count, and adding pos undoes the scroll: a control now ending at 200
  // with pos 40 counts as 240.
  int bottom = 0;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsWindowVisible(c)) bottom = std::max(bottom, static_cast<int>(ChildRect(hwnd, c).bottom) + s->pos);
  return bottom + kMargin;
}

// The height to give a control when only its width changes: a combo box's
// window height is the height of its dropped list.
int SizingHeight(HWND c, const RECT& r) {
  wchar_t cls[16] = {};
  GetClassNameW(c, cls, 16);
  RECT drop = {};
  if (lstrcmpiW(cls, WC_COMBOBOXW) == 0 && SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop)))
    return drop.bottom - drop.top;
  return r.bottom - r.top;
}

// With the bar shown, controls that reached the dialog's right edge would
// go under it: they end before it instead, and get their widths back when
// the bar goes.
void ClearTheBar(HWND hwnd, ScrollState* s, bool bar) {
  if (!bar) {
    for (const auto& n : s->narrowed) {
      if (!IsWindow(n.first)) continue;
      RECT r = ChildRect(hwnd, n.first);
      SetWindowPos(n.first, nullptr, 0, 0, n.second, SizingHeight(n.first, r), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    s->narrowed.clear();
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r = ChildRect(hwnd, c);
    const int width = rc.right - kMargin / 2 - r.left;
    if (r.right <= rc.right || width < kLine) continue;
    s->narrowed.emplace_back(c, static_cast<int>(r.right - r.left));
    SetWindowPos(c, nullptr, 0, 0, width, SizingHeight(c, r), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void ScrollTo(HWND hwnd, ScrollState* s, int pos) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int extent = ContentBottom(hwnd, s);
  const int most = std::max(0, extent - static_cast<int>(rc.bottom));
  pos = std::clamp(pos, 0, most);
  if (pos != s->pos) {
    ScrollWindowEx(hwnd, 0, s->pos - pos, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    s->pos = pos;
  }
  const bool bar = most > 0;
  if (bar && (!s->bar || extent != s->extent || rc.bottom != s->page || pos != GetScrollPos(hwnd, SB_VERT))) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, extent - 1, static_cast<UINT>(rc.bottom), pos, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    s->extent = extent;
    s->page = rc.bottom;
  }
  if (bar != s->bar) {
    ShowScrollBar(hwnd, SB_VERT, bar);
    s->bar = bar;
    ClearTheBar(hwnd, s, bar);
  }
}

void OnVScroll(HWND hwnd, ScrollState* s, WPARAM wParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int pos = s->pos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= kLine; break;
    case SB_LINEDOWN: pos += kLine; break;
    case SB_PAGEUP: pos -= rc.bottom; break;
    case SB_PAGEDOWN: pos += rc.bottom; break;
    case SB_TOP: pos = 0; break;
    // Larger than any expected content; ScrollTo clamps it to the last position.
    case SB_BOTTOM: pos = 1 << 20; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // Asked for here because the message itself carries only 16 bits of the position.
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd, SB_VERT, &si);
      pos = si.nTrackPos;
      break;
    }
    default: return;
  }
  ScrollTo(hwnd, s, pos);
}

LRESULT CALLBACK ScrollProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* s = reinterpret_cast<ScrollState*>(data);
  switch (msg) {
    case WM_VSCROLL:
      if (!lParam) {  // the dialog's own bar, not a scroll-bar control's
        OnVScroll(hwnd, s, wParam);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, ScrollProc, kSubclassId);
      RemovePropW(hwnd, kStateProp);
      std::unique_ptr<ScrollState>{s};  // the subclass owned it
      break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace

bool EnableDialogScrolling(HWND hwnd) {
  if (!IsWindow(hwnd) || !IsPlainDialog(hwnd)) return false;
  if (StateOf(hwnd)) return true;
  auto owned = std::make_unique<ScrollState>();
  if (!SetWindowSubclass(hwnd, ScrollProc, kSubclassId, reinterpret_cast<DWORD_PTR>(owned.get()))) return false;
  SetPropW(hwnd, kStateProp, owned.release());  // the subclass owns it now
  return true;
}

// Moves the children back down without touching the bar; the next ScrollTo notices that the bar's
// position differs and corrects it, or hides the bar.
void ResetDialogScroll(HWND hwnd) {
  if (ScrollState* s = StateOf(hwnd)) {
    if (s->pos)
      ScrollWindowEx(hwnd, 0, s->pos, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    s->pos = 0;
  }
}

void UpdateDialogScroll(HWND hwnd) {
  ScrollState* s = StateOf(hwnd);
  if (!s) return;
  int pos = s->pos;
  HWND focus = GetFocus();
  // The direct child that holds the focus (a combo box's edit is deeper).
  while (focus && GetParent(focus) != hwnd && IsChild(hwnd, focus)) focus = GetParent(focus);
  if (focus && GetParent(focus) == hwnd) {
    RECT rc, r = ChildRect(hwnd, focus);
    GetClientRect(hwnd, &rc);
    // A control ending at 290 in a client area 268 high adds 22 + 4 to pos; the margin keeps it
    // off the edge.
    if (r.bottom > rc.bottom) pos += r.bottom - rc.bottom + kMargin;
    else if (r.top < 0) pos += r.top - kMargin;
  }
  ScrollTo(hwnd, s, pos);
}

void PlaceScrollingPage(HWND page, const RECT& place) {
  EnableDialogScrolling(page);
  ResetDialogScroll(page);  // its controls measured from the top again
  SetWindowPos(page, HWND_TOP, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOACTIVATE);
  UpdateDialogScroll(page);
}

int DialogScrollOffset(HWND hwnd) {
  ScrollState* s = StateOf(hwnd);
  return s ? s->pos : 0;
}

}  // namespace sb
