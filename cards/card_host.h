// What the card window needs from the shell, as one struct of handlers the
// shell puts in the card screens' context (cards/card_context.h) at start; a
// handler may carry what it needs of the shell (its context). The card screens never
// include the shell; a handler left null means that service is not there:
// Find and Find next stay greyed without their handlers, Beam without
// beamAvailable, links without hyperlinksOn, calls without dial.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "platform/phone.h"

namespace sb {

class WalletDocument;

struct CardWindowHost {
  // The open wallet (for locking checks); null: none.
  std::function<WalletDocument*()> wallet;
  // The "Hyperlinks" setting.
  std::function<bool()> hyperlinksOn;
  // PhoneMakeCall when the phone library was bound at start, else null.
  std::function<PhoneMakeCallFn()> dialEntry;
  // The password prompt in unlock mode; true when the wallet is unlocked.
  std::function<bool(HWND owner)> unlockWallet;
  // The search dialog: the id of the card chosen, 0 for none.
  std::function<uint32_t(HWND owner)> findCard;
  // The next search result's card id, 0 for none; and how many there are.
  std::function<uint32_t()> findNextCard;
  std::function<int()> searchResultCount;
  // Beaming can be asked for (the shell beams after storing).
  bool beamAvailable = false;
  // Seconds after which "Copy value" clears the clipboard (0: only at exit);
  // null: kDefaultCopiedValueSeconds.
  std::function<unsigned()> copiedValueSeconds;
  // Told when the card window is made (its handle) and when it goes (null).
  std::function<void(HWND sheet)> cardWindowChanged;
};

}  // namespace sb
