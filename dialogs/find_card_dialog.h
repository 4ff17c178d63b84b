// The search dialog (template 518): the user types a piece of text, the card
// search (store/card_search.h, the program's one search) lists the cards that
// hold it by name and card type, and one tap on a row chooses that card.
// Opening it again shows the previous results at once; they stay for Find
// next after it closes. The list is virtual: its rows are drawn from the
// search's results (store/card_search.h), which must not change while the
// dialog runs except through its own Find.
//
// Threads: the user-interface thread only. The caller has asked for the
// password of a locked wallet first; the dialog itself asks for nothing.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

class WalletDocument;

// Runs the dialog modally over `owner`; the id of the chosen card, or 0 when
// the user chose none (Cancel, or OK without a selected row).
uint32_t FindCard(HWND owner, WalletDocument& wallet);

}  // namespace sb
