// The state of one run of the program: the open wallet, the shell's state
// and the parts' extensions, the settings record and the shell's copies of
// the wallet's settings, the automatic lock's timers and the card screens'
// context (the card model, the card window's state and its host), which the
// shell gives the card window. Start-up makes one and lends it to the main
// window, which keeps it in its state; everything the shell does reaches it
// through the main window it runs for (ContextOf) or is handed it. Nothing
// else holds one, so a test makes its own and a second never leaks into it.
// Threads: the user-interface thread, except the wallet's Lock and the lock
// listener, which any thread may reach through a context handed over.
#pragma once

#include <windows.h>

#include <atomic>

#include "app/app_state.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "cards/card_context.h"
#include "platform/shell.h"
#include "store/wallet_document.h"

namespace sb {

constexpr wchar_t kMainWindowClass[] = L"SafebinderMax.Core";

// Turns every change of the lock state into MSG_LOCK_STATE (6034) posted to
// the window set (none: nothing is posted); it only posts, from any thread.
class LockStatePoster : public LockStateListener {
 public:
  void OnLockState(bool locked) override;
  void SetWindow(HWND window) { window_.store(window); }

 private:
  std::atomic<HWND> window_{nullptr};
};

struct AppContext {
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  AppState shell;
  Settings settings{};  // all zero until ReadSettings
  WalletDocument wallet;
  // The wallet's automatic-lock and forms settings as the shell last copied
  // them (all zero until the first wallet of the run is opened).
  SecuritySettings autoLock{};
  CustomFormsSettings forms{};
  Selection selection;
  ShellExtensions extensions;  // what the other parts do for the shell
  LockStatePoster lockState;
  UINT_PTR activityTimer = 0;  // the automatic lock's timers on the main window
  UINT_PTR pendingLock = 0;
  CardContext cards;
};

// The main window's own state, in its GWLP_USERDATA slot: the run's context
// (lent by start-up for the window's life) and the window's activation bits.
struct MainWindowState {
  AppContext* context = nullptr;
  ShellActivateInfo activate = {};
  bool painted = false;  // the first paint has happened
};

// The context of the main window that `window` is, is a child of, or is
// owned by; null for any other window (or none).
AppContext* FindContext(HWND window);
// The same for a window known to be the main window's or its own.
AppContext& ContextOf(HWND window);

// Makes `window` the wallet's notify window (null: none).
void SetWalletNotifyWindow(AppContext& context, HWND window);

}  // namespace sb
