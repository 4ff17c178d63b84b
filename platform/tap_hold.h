// Tap-and-hold, the device's context gesture.
//
// EnableTapAndHold subclasses a window so that a right click, or a left press
// held for 500 ms without moving more than 4 pixels, becomes one gesture:
//  - TapHoldMode::Notify (the tree and the list): WM_NOTIFY to the parent
//    with code NM_CONTEXTGESTURE and a ContextGestureInfo;
//  - TapHoldMode::ContextMenu (everything else): WM_CONTEXTMENU to the window
//    itself, wParam the window, lParam the screen point (which the default
//    window procedure passes on to the parent).
// While a left press is pending the control does not see it; a release before
// the half second, or a move, hands the press on unchanged (a tap stays a
// tap). After a gesture the release is swallowed. A right click never reaches
// the control (no NM_RCLICK of its own). The subclass goes with the window.
// Threads: the window's thread.
#pragma once

#include <windows.h>

namespace sb {

enum class TapHoldMode { Notify, ContextMenu };

constexpr UINT NM_CONTEXTGESTURE = static_cast<UINT>(-3000);
constexpr UINT kTapHoldMs = 500;
constexpr int kTapHoldSlop = 4;

struct ContextGestureInfo {
  NMHDR hdr;        // hwndFrom the control, idFrom its id, code NM_CONTEXTGESTURE
  POINT ptClient;   // the gesture point in the control's client coordinates
  POINT ptScreen;   // the same point on the screen
  BOOL byRightClick;
};

bool EnableTapAndHold(HWND hwnd, TapHoldMode mode);

}  // namespace sb
