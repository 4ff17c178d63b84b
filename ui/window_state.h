// State of its own for a control of a system class (a tree, a list, a
// toolbar), which has no room for it: the state rides on a subclass of the
// control, is made when attached and deleted when the control goes.
//
// T is default-constructible and has a member
//   void Observe(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);
// that sees every message the control gets before the control does (most
// states do nothing there). `id` tells states of one type apart; one state
// per id on a control (the id picks the state, so ids differ by type too). Threads: the control's thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <new>

namespace sb {

namespace window_state_detail {

// The state is found through a window property named after the id (the
// subclass's own lookup is not exported by name) and deleted by the subclass.
inline void PropertyName(UINT_PTR id, wchar_t (&name)[48]) {
  wsprintfW(name, L"SafebinderMax.State.%08lx", static_cast<unsigned long>(id));
}

template <typename T>
LRESULT CALLBACK StateSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
  T* state = reinterpret_cast<T*>(ref);
  if (msg == WM_NCDESTROY) {
    wchar_t name[48];
    PropertyName(id, name);
    RemovePropW(hwnd, name);
    RemoveWindowSubclass(hwnd, &StateSubclass<T>, id);
    delete state;
  } else if (state) {
    state->Observe(hwnd, msg, wParam, lParam);
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace window_state_detail

// Makes the control's state; null when it cannot be made or attached.
template <typename T>
T* AttachWindowState(HWND control, UINT_PTR id) {
  std::unique_ptr<T> state(new (std::nothrow) T());
  if (!control || !state) return nullptr;
  wchar_t name[48];
  window_state_detail::PropertyName(id, name);
  if (!SetPropW(control, name, state.get())) return nullptr;
  if (!SetWindowSubclass(control, &window_state_detail::StateSubclass<T>, id,
                         reinterpret_cast<DWORD_PTR>(state.get()))) {
    RemovePropW(control, name);
    return nullptr;
  }
  return state.release();
}

// The control's state; null when none is attached.
template <typename T>
T* WindowStateOf(HWND control, UINT_PTR id) {
  if (!control) return nullptr;
  wchar_t name[48];
  window_state_detail::PropertyName(id, name);
  return static_cast<T*>(GetPropW(control, name));
}

}  // namespace sb
