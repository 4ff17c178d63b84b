// The one WalletDocument of the process and its lock-state listener, which
// turns every change of the lock state into MSG_LOCK_STATE (6034) posted to
// the main window. The document lives from the first use to the end of the
// process and resets itself at teardown. Threads: as WalletDocument (Lock
// from the idle-lock thread; the listener only posts).
#pragma once

#include <windows.h>

#include "store/wallet_document.h"

namespace sb {

WalletDocument& AppWallet();

// Makes `window` the document's notify window (null: none).
void SetWalletNotifyWindow(HWND window);

// The document's automatic-lock and forms settings as the shell last copied
// them (all zero until the first wallet of the run is opened).
SecuritySettings& AutoLockSettings();
CustomFormsSettings& FormsSettingsCopy();

}  // namespace sb
