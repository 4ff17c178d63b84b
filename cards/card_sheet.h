// The card window's sheet as its pages see it: which page is which, the
// sheet and its owner, and what a page asks of the sheet (its place above
// the tabs, apply, cancel, the first tab's text). The card window
// (cards/card_window.h) makes the sheet and its pages and records them in
// the card screens' context (cards/card_context.h); the pages include only
// this, so neither includes the other.
//
// Ownership: the card window owns the sheet; the context keeps its handle
// and owner while it lives. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

struct CardContext;

enum CardPage { kFieldsPage = 0, kNotesPage = 1, kDisplayPage = 2, kPicturePage = 3, kSoundPage = 4, kCardPageCount = 5 };

// Posted to the sheet to destroy it once a cancel has been told to its owner.
constexpr UINT MSG_DESTROY_CARD_SHEET = WM_APP + 0x25;


// The display page's template: 526 on screens narrower than 320 pixels, else 556.
unsigned DisplayPageTemplate();

HWND CardWindowHandle(const CardContext& cards);  // null while there is none
HWND CardWindowOwner(const CardContext& cards);

// For the pages: place a page in the sheet's display area (above the tabs).
void PlaceCardPage(HWND page);
// Tells the sheet to apply, as if OK were pressed.
void ApplyCardWindow(CardContext& cards);
// Posts CARD_DONE_CANCELLED to the owner and destroys the window soon after.
void CancelCardWindow(CardContext& cards);
// The Cancel command: when the card differs from how the window opened on it
// (a new card given anything, a stored card edited), asks first whether to
// discard the changes; No keeps the window as it is.
void CancelCardWindowAsking(HWND page);
// Sets the text of the sheet's first tab.
void SetFirstTabText(CardContext& cards, const wchar_t* text);

}  // namespace sb
