// The shell's extension points: what the card screens, the card search, the
// options sheet, the about box and beaming do when the shell hands over to
// them. One struct of plain function pointers, kept in the run's
// context (AppContext::extensions, app/app_context.h).
//
// A field left null means "not there": its commands are greyed in the menus
// and do nothing, and the shell does without it (no card window, no search
// results). The shell's start-up fills it with the parts' functions once,
// before the main window is made (the parts sit below the shell and never
// include app/); a test puts in its own context what it needs.
//
// The command handlers run after the shell's guards of their command (the
// mode, an open wallet, the password of a locked wallet or a protected
// category, a current card or category; see commands.h). Every handler runs
// on the user-interface thread and gets the main window.
//
//   ShellExtensions parts;
//   parts.viewCard = &ViewCardInCardWindow;
//   parts.newCard = &NewCardInCardWindow;
//   context.extensions = parts;
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

struct ShellExtensions {
  // Commands CMD_FIND (and CMD_FIND_ALT), CMD_FIND_NEXT, CMD_OPTIONS,
  // CMD_ABOUT, CMD_BEAM_CARD and CMD_RECEIVE_CARD.
  void (*find)(HWND mainWindow) = nullptr;
  void (*findNext)(HWND mainWindow) = nullptr;
  void (*options)(HWND mainWindow) = nullptr;
  void (*about)(HWND mainWindow) = nullptr;
  void (*beamCard)(HWND mainWindow) = nullptr;
  void (*receiveCard)(HWND mainWindow) = nullptr;

  // CMD_NEW_CARD, after the card type chooser: the card window on a new card
  // of `cardTypeKey` in the category.
  void (*newCard)(HWND mainWindow, uint32_t categoryId, uint32_t cardTypeKey) = nullptr;

  // MSG_OPEN_CARD, after the current card is recorded: the card window
  // viewing the card.
  void (*viewCard)(HWND mainWindow, uint32_t cardId) = nullptr;

  // The card search: its number of results (Find next is offered above 0),
  // and forgetting them when a wallet is opened.
  int (*searchResultCount)() = nullptr;
  void (*clearSearchResults)() = nullptr;
};

}  // namespace sb
