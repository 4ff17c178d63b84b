/*
 * Ties a run's context to its main window. The lookup climbs from a window to its root owner and
 * reads the context from that window's state, while the wallet's lock changes go out through the
 * poster as messages.
 */
#include "app/app_context.h"

#include <cwchar>

#include "app/messages.h"
#include "platform/window_slot.h"
#include "ui/fonts.h"

namespace sb {

void LockStatePoster::OnLockState(bool locked) {
  HWND window = window_.load();
  if (window) PostMessageW(window, MSG_LOCK_STATE, locked ? 1 : 0, 0);
}

// The shared fonts read the ClearType choice from the run's settings record.
AppContext::AppContext() { SetClearTypeFlag(&settings.clearType); }

AppContext::~AppContext() {
  // Members are destroyed in reverse order, lockState before wallet, so the wallet must let go of
  // its listener here.
  wallet.SetNotifyWindow(nullptr);
  SetClearTypeFlag(nullptr);
}

AppContext* FindContext(HWND window) {
  HWND root = window ? GetAncestor(window, GA_ROOTOWNER) : nullptr;
  if (!root) return nullptr;
  wchar_t name[64] = {};
  if (!GetClassNameW(root, name, 64) || wcscmp(name, kMainWindowClass) != 0) return nullptr;
  DWORD process = 0;
  GetWindowThreadProcessId(root, &process);
  // Another running copy has a window of the same class, but the pointer in its slot means nothing
  // in this process.
  if (process != GetCurrentProcessId()) return nullptr;
  MainWindowState* state = WindowSlotState<MainWindowState>(root, GWLP_USERDATA);
  return state ? state->context : nullptr;
}

AppContext& ContextOf(HWND window) { return *FindContext(window); }

Selection& CurrentSelection(HWND mainWindow) { return ContextOf(mainWindow).selection; }

void ClearSelection(HWND mainWindow) { ContextOf(mainWindow).selection = Selection(); }

void SetWalletNotifyWindow(AppContext& context, HWND window) {
  context.lockState.SetWindow(window);
  context.wallet.SetNotifyWindow(window ? &context.lockState : nullptr);
}

}  // namespace sb
