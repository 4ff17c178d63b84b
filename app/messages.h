// The main window's private messages and the command ids of its menus and
// buttons. Private messages are plain numbers (not offsets from WM_APP):
// other parts of the program post them by number, so they never move.
#pragma once

// The card window's message to its owner (MSG_CARD_DONE, 3025) and its
// wParam values are the card window's: cards/card_commands.h.
#include "cards/card_commands.h"

namespace sb {

// Private messages of the main window (posted unless noted).
constexpr unsigned MSG_CATEGORY_MENU = 3024;     // 0 / 0
constexpr unsigned MSG_WALLET_OPENED = 3026;     // 0 / 0
constexpr unsigned MSG_OPEN_CARD = 3027;         // card id / tree item
constexpr unsigned MSG_TOGGLE_CATEGORY = 3028;   // category id / tree item
constexpr unsigned MSG_EXIT = 3044;              // 0 / 0
constexpr unsigned MSG_FIRST_RUN = 3045;         // 0 / 0: the welcome messages, once the window is finished
constexpr unsigned MSG_OPEN_DOCUMENT = 6025;     // 0 / 0 (path in the chosen-document buffer)
constexpr unsigned MSG_LOCK_STATE = 6034;        // 1 locked, 0 unlocked / 0

// Commands of the main window.
constexpr unsigned CMD_OK = 1;
constexpr unsigned CMD_NEW = 10;
constexpr unsigned CMD_CATEGORY_TITLE = 2500;
constexpr unsigned CMD_EXIT = 40002;
constexpr unsigned CMD_CLOSE = 40003;
constexpr unsigned CMD_RECOVERY_COPY = 40007;
constexpr unsigned CMD_FIND = 40011;
constexpr unsigned CMD_DOCUMENT_LIST_OPERATION = 40016;
constexpr unsigned CMD_LOCK = 40017;
constexpr unsigned CMD_OPTIONS = 40019;
constexpr unsigned CMD_CHANGE_PASSWORD = 40020;
constexpr unsigned CMD_FIND_ALT = 40021;  // the second id of CMD_FIND
constexpr unsigned CMD_FIND_NEXT = 40022;
constexpr unsigned CMD_EXPORT = 40023;
constexpr unsigned CMD_ABOUT = 40024;
constexpr unsigned CMD_CUT_CARD = 40061;
constexpr unsigned CMD_COPY_CARD = 40062;
constexpr unsigned CMD_DELETE_CARD = 40063;
constexpr unsigned CMD_BEAM_CARD = 40064;
constexpr unsigned CMD_PASTE_CARD = 40065;
constexpr unsigned CMD_CATEGORY_PROPERTIES = 40066;
constexpr unsigned CMD_RECEIVE_CARD = 40067;
constexpr unsigned CMD_NEW_CARD = 40068;
constexpr unsigned CMD_DELETE_CATEGORY = 40069;
constexpr unsigned CMD_WALLET_INFO = 40070;
constexpr unsigned CMD_NEW_CATEGORY = 40071;

// Navigation bar buttons (command ids of its toolbar).
constexpr unsigned CMD_NAV_SPACER = 2501;
constexpr unsigned CMD_NAV_STATUS = 2502;

// Control ids of the main window's children. The card list's is
// res/resource.h's IDC_CARD_LIST, a macro that every file of the shell sees.
constexpr int IDC_NAVBAR = 2001;
constexpr int IDC_CATEGORY_TREE = 2003;
constexpr int IDC_DOCUMENT_LIST = 2501;

// The program's own icons (in the program file, not the resource library).
constexpr int IDI_APP = 5000;
constexpr int IDI_APP_2 = 5005;
constexpr int IDI_APP_3 = 5006;

}  // namespace sb
