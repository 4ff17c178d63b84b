/*
 * Holds the process's one wallet document and passes its lock-state changes on to a window.
 */
#include "app/wallet.h"

#include <atomic>

#include "app/messages.h"

namespace sb {

namespace {

class PostLockState : public LockStateListener {
 public:
  void OnLockState(bool locked) override {
    // The handle is loaded once, so the null test and the post use the same window even if
    // SetWindow changes it in between.
    HWND window = window_.load();
    if (window) PostMessageW(window, MSG_LOCK_STATE, locked ? 1 : 0, 0);
  }
  void SetWindow(HWND window) { window_.store(window); }

 private:
  std::atomic<HWND> window_{nullptr};
};

PostLockState g_listener;
SecuritySettings g_autoLock;
CustomFormsSettings g_forms;

}  // namespace

WalletDocument& AppWallet() {
  static WalletDocument document;
  return document;
}

void SetWalletNotifyWindow(HWND window) {
  g_listener.SetWindow(window);
  AppWallet().SetNotifyWindow(&g_listener);
}

SecuritySettings& AutoLockSettings() { return g_autoLock; }
CustomFormsSettings& FormsSettingsCopy() { return g_forms; }

}  // namespace sb
