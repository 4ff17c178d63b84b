// What the card window needs from the shell, as one struct of handlers the
// shell installs at start (SetCardWindowHost). The card screens never
// include the shell; a handler left null means that service is not there:
// Find and Find next stay greyed without their handlers, Beam without
// beamAvailable, links without hyperlinksOn, calls without dial.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/phone.h"

namespace sb {

class WalletDocument;

struct CardWindowHost {
  // The open wallet (for locking checks); null: none.
  WalletDocument* (*wallet)() = nullptr;
  // The "Hyperlinks" setting.
  bool (*hyperlinksOn)() = nullptr;
  // PhoneMakeCall when the phone library was bound at start, else null.
  PhoneMakeCallFn (*dialEntry)() = nullptr;
  // The password prompt in unlock mode; true when the wallet is unlocked.
  bool (*unlockWallet)(HWND owner) = nullptr;
  // The search dialog: the id of the card chosen, 0 for none.
  uint32_t (*findCard)(HWND owner) = nullptr;
  // The next search result's card id, 0 for none; and how many there are.
  uint32_t (*findNextCard)() = nullptr;
  int (*searchResultCount)() = nullptr;
  // Beaming can be asked for (the shell beams after storing).
  bool beamAvailable = false;
  // Seconds after which "Copy value" clears the clipboard (0: only at exit);
  // null: kDefaultCopiedValueSeconds.
  unsigned (*copiedValueSeconds)() = nullptr;
  // Told when the card window is made (its handle) and when it goes (null).
  void (*cardWindowChanged)(HWND sheet) = nullptr;
};

void SetCardWindowHost(const CardWindowHost& host);
const CardWindowHost& CardHost();

}  // namespace sb
