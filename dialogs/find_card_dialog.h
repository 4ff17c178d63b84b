// The search dialog (template 518): the user types a piece of text, the card
// search it is given (store/card_search.h, the run's one search) lists the
// cards that hold it by name and card type, and one tap on a row chooses
// that card. Opening it again shows the previous results at once; they stay
// in the caller's search for Find next after it closes. The list is
// virtual: its rows are drawn from the search's results, which must not
// change while the dialog runs except through its own Find.
//
// Threads: the user-interface thread only. The caller has asked for the
// password of a locked wallet first; the dialog itself asks for nothing.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

class CardSearch;
class WalletDocument;

// Runs the dialog modally over `owner`, searching `wallet` into `search`;
// the id of the chosen card, or 0 when the user chose none (Cancel, or OK
// without a selected row).
uint32_t FindCard(HWND owner, WalletDocument& wallet, CardSearch& search);

}  // namespace sb
