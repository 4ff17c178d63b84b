// The main window's side of the card window: a card is loaded into the card
// model and the card window shown (to view a stored card, or to edit a new
// one), and when the window reports that the user has finished
// (MSG_CARD_DONE), the edited card is stored and the tree and the
// card list follow; then the pending action the window left (delete, beam,
// the next card of a search) is carried out.
//
// Failures are reported here: a card that cannot be read (string 518), a
// card of an unknown type (517 with its key). A card that cannot be stored
// leaves the views unchanged. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

struct AppContext;
struct ShellExtensions;

// Fills the card window's entries of the shell's extensions (viewCard,
// newCard) and puts the card window's host (the shell's services the card
// screens use) in the context's card side; install it after the extensions,
// as it offers Beam when beamCard is installed.
void AddCardWindowExtensions(ShellExtensions* parts);
void InstallCardWindowHost(AppContext& context);

// Loads the card and shows it in view mode; false when it cannot be loaded.
bool ViewCardInCardWindow(HWND mainWindow, uint32_t cardId);
// A new card of the type in the category, in edit mode.
void NewCardInCardWindow(HWND mainWindow, uint32_t categoryId, uint32_t cardTypeKey);

// Writes the card model into the wallet and refreshes the tree and the list.
// 1 unless storing failed or a new card's category is not in the tree;
// `*storedId` is the stored card's id (0 when nothing was stored).
int StoreEditedCard(HWND mainWindow, uint32_t* storedId);

// MSG_CARD_DONE: wParam CARD_DONE_ACCEPTED or CARD_DONE_CANCELLED.
void OnCardWindowDone(HWND mainWindow, WPARAM code);

}  // namespace sb
