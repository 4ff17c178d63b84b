#include "platform/tap_hold.h"

#include <commctrl.h>

#include <cstdlib>
#include <memory>

namespace sb {
namespace {

constexpr UINT_PTR kSubclassId = 0x53424854;  // 'SBHT'
constexpr UINT_PTR kHoldTimer = 0x53424854;
constexpr wchar_t kHoldProp[] = L"SafebinderMax.TapHold";

struct HoldState {
  TapHoldMode mode;
  bool pending = false;      // a left press held back from the control
  bool swallowUp = false;    // the press became a gesture; eat its release
  WPARAM downW = 0;
  LPARAM downL = 0;
};

POINT PointOf(LPARAM l) { return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))}; }

void Deliver(HWND hwnd, HoldState* s, POINT client, bool byRight) {
  POINT screen = client;
  ClientToScreen(hwnd, &screen);
  if (s->mode == TapHoldMode::Notify) {
    ContextGestureInfo info{};
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    info.hdr.code = NM_CONTEXTGESTURE;
    info.ptClient = client;
    info.ptScreen = screen;
    info.byRightClick = byRight;
    HWND parent = GetParent(hwnd);
    if (parent) SendMessageW(parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  } else {
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
  }
}

void EndPending(HWND hwnd, HoldState* s) {
  // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED straight back into HoldProc,
  // which would otherwise take it for a capture lost during a press.
  s->pending = false;
  KillTimer(hwnd, kHoldTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
}

LRESULT CALLBACK HoldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
  auto* s = reinterpret_cast<HoldState*>(ref);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (s->pending) EndPending(hwnd, s);
      s->pending = true;
      s->swallowUp = false;
      s->downW = wParam;
      s->downL = lParam;
      SetCapture(hwnd);
      SetTimer(hwnd, kHoldTimer, kTapHoldMs, nullptr);
      return 0;
    case WM_MOUSEMOVE:
      if (s->pending) {
        POINT a = PointOf(s->downL), b = PointOf(lParam);
        if (std::abs(a.x - b.x) > kTapHoldSlop || std::abs(a.y - b.y) > kTapHoldSlop) {
          EndPending(hwnd, s);
          DefSubclassProc(hwnd, WM_LBUTTONDOWN, s->downW, s->downL);
          break;
        }
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (s->pending) {
        // A plain tap: hand the press on, with its release queued behind it
        // so a control that waits for the release in a loop of its own finds it.
        EndPending(hwnd, s);
        PostMessageW(hwnd, WM_LBUTTONUP, wParam, lParam);
        DefSubclassProc(hwnd, WM_LBUTTONDOWN, s->downW, s->downL);
        return 0;
      }
      if (s->swallowUp) {
        s->swallowUp = false;
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kHoldTimer) {
        bool was = s->pending;
        EndPending(hwnd, s);
        if (was) {
          s->swallowUp = true;
          Deliver(hwnd, s, PointOf(s->downL), false);
        }
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      if (s->pending && reinterpret_cast<HWND>(lParam) != hwnd) {
        s->pending = false;
        KillTimer(hwnd, kHoldTimer);
      }
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      return 0;
    case WM_RBUTTONUP:
      Deliver(hwnd, s, PointOf(lParam), true);
      return 0;
    case WM_NCDESTROY:
      KillTimer(hwnd, kHoldTimer);
      RemoveWindowSubclass(hwnd, HoldProc, kSubclassId);
      RemovePropW(hwnd, kHoldProp);
      std::unique_ptr<HoldState>{s};  // the subclass owned it
      return DefSubclassProc(hwnd, msg, wParam, lParam);
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace

bool EnableTapAndHold(HWND hwnd, TapHoldMode mode) {
  if (!IsWindow(hwnd)) return false;
  if (auto* existing = static_cast<HoldState*>(GetPropW(hwnd, kHoldProp))) {
    existing->mode = mode;
    return true;
  }
  auto owned = std::make_unique<HoldState>(HoldState{mode});
  if (!SetWindowSubclass(hwnd, HoldProc, kSubclassId, reinterpret_cast<DWORD_PTR>(owned.get()))) return false;
  SetPropW(hwnd, kHoldProp, owned.release());  // the subclass owns it now
  return true;
}

}  // namespace sb
