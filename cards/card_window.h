// The card window: one modeless property sheet of five pages (fields, notes,
// display, picture, sound), maximised to the device screen with its tabs at
// the bottom, showing the card of the card model (card_model/card_buffer.h).
//
// The shell drives it: ShowCardWindow after filling the model (LoadCard or
// PrepareNewCard), HideCardWindow while it stores the card, ReshowCardWindow
// after a beam, DestroyCardWindow when it is done. The window reports to its
// owner only by posting MSG_CARD_DONE (3025): CARD_DONE_ACCEPTED once every
// page has applied its changes to the model (OK, and Find, Find next,
// Delete and Beam, which leave a pending action), CARD_DONE_CANCELLED when
// the user cancels; a cancelled window destroys itself.
//
// Ownership: this file owns the sheet; its state, the model and the host are
// the card screens' context (cards/card_context.h), which every call names
// and the sheet keeps while it lives; destroying the window also resets the
// card model. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include "cards/card_sheet.h"

namespace sb {

struct CardContext;

constexpr wchar_t kCardWindowText[] = L"SafebinderMax.CardViewer";

// Builds the five pages and the sheet, owned by `owner`, on `startPage`
// (outside 0..4: 0). Null when the sheet cannot be made.
HWND CreateCardWindow(CardContext& cards, HWND owner, int startPage);

bool CardWindowShown(const CardContext& cards);

// Opens the window on the model's card: clears the page flags, records the
// new-card flag and the mode (edit for a new card, else view) and the owner;
// creates the window on page 0 or switches the existing one to page 0, shows
// it and brings it forward.
void ShowCardWindow(CardContext& cards, HWND owner, bool newCard);
// If shown, brings it to the front and activates it; in every case ends any
// in-place edit of the fields page.
void BringCardWindowForward(CardContext& cards);
void ReshowCardWindow(CardContext& cards);
// Hides it and brings the owner forward.
void HideCardWindow(CardContext& cards);
// Destroys it (if any), forgets it and resets the card model.
void DestroyCardWindow(CardContext& cards);

// The handle, the owner and what the pages ask of the sheet: cards/card_sheet.h.

}  // namespace sb
