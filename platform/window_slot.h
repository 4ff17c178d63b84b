// A window's own state in one of its slots (GWLP_USERDATA of a window,
// DWLP_USER of a dialog), owned by the window: AdoptWindowState puts it in
// at creation, TakeWindowState takes it out at WM_NCDESTROY and hands back
// an owner that frees it when the handler returns. Between the two the slot
// lends the state; nothing else frees it.
//
// Header-only, with no code of the program's: the install-hook library uses
// it too. Threads: the window's thread only.
#pragma once

#include <windows.h>

#include <memory>

namespace sb {

template <typename T>
T* WindowSlotState(HWND hwnd, int slot) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, slot));
}

// The state lent back; null when there was none to adopt.
template <typename T>
T* AdoptWindowState(HWND hwnd, int slot, std::unique_ptr<T> state) {
  T* lent = state.release();
  SetWindowLongPtrW(hwnd, slot, reinterpret_cast<LONG_PTR>(lent));
  return lent;
}

template <typename T>
std::unique_ptr<T> TakeWindowState(HWND hwnd, int slot) {
  return std::unique_ptr<T>(reinterpret_cast<T*>(SetWindowLongPtrW(hwnd, slot, 0)));
}

}  // namespace sb
