// Command ids and private messages of the card window. Commands arrive from
// the pages' menu bars and menus (res/menubars/cards.rc, res/menus/cards.rc);
// the numbers are fixed there. Message 3025 goes to the card window's owner,
// 5026 a page posts to itself.
#pragma once

namespace sb {

constexpr unsigned CMD_CARD_CANCEL = 2;  // IDCANCEL: close without storing
constexpr unsigned CMD_CARD_EDIT = 40004;
constexpr unsigned CMD_CARD_UNDO = 40030;
constexpr unsigned CMD_CARD_CUT = 40032;
constexpr unsigned CMD_CARD_COPY = 40033;
constexpr unsigned CMD_CARD_PASTE = 40034;
constexpr unsigned CMD_CARD_CLEAR = 40035;
constexpr unsigned CMD_CARD_SELECT_ALL = 40036;
// The notes page's text sizes 0..4 ("75%" to "300%").
constexpr unsigned CMD_NOTES_SIZE_FIRST = 40039;
constexpr unsigned CMD_NOTES_SIZE_LAST = 40043;
constexpr unsigned CMD_CARD_SHOW_HIDDEN = 40044;
constexpr unsigned CMD_CARD_FIND = 40052;
constexpr unsigned CMD_CARD_FIND_NEXT = 40053;
constexpr unsigned CMD_CARD_DELETE = 40055;
constexpr unsigned CMD_CARD_BEAM = 40056;
constexpr unsigned CMD_CARD_PLAY_SOUND = 40072;
constexpr unsigned CMD_CARD_INSERT_DATE = 40091;
constexpr unsigned CMD_CARD_INSERT_TIME = 40092;
constexpr unsigned CMD_CARD_COPY_VALUE = 40093;  // the viewer's tap-and-hold menu

// To the owner: wParam CARD_DONE_ACCEPTED or CARD_DONE_CANCELLED, lParam the page.
constexpr unsigned MSG_CARD_DONE = 3025;
constexpr int CARD_DONE_ACCEPTED = -202;
constexpr int CARD_DONE_CANCELLED = -209;

// To each page before the window asks whether to discard the card: put the
// edits not yet applied into the card model, as leaving the page would.
constexpr unsigned MSG_CARD_TAKE_EDITS = 5027;

// A page to itself: redraw the whole list and fit it to the page.
constexpr unsigned MSG_REFIT_LIST = 5026;

// Button images of bitmap 137.
constexpr int kCardBarImages = 5;

}  // namespace sb
