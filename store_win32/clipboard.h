// One card on the real clipboard.
//
// CopyCard puts the card of the open wallet on the clipboard in two forms:
// the registered format "CF_SAFEBINDERCARD", whose block is the card's
// record as stored followed by its data, always decrypted
// (store/card_clipboard.h), and, for cards of built-in types, the Unicode
// text form for other programs. Because the block and the text carry
// secrets, every copy also carries the registered formats that keep it out
// of clipboard monitors, the clipboard history and the cloud clipboard
// (each a DWORD 0), and ClearClipboardCard (called when the main window
// goes) empties the clipboard while it holds a card.
//
// PasteCard reads the block that is on the clipboard, whoever put it there:
// it is outside input, checked whole before anything is stored. A block
// that is too short, lacks the card tag or whose data length runs past its
// end is refused and the wallet is not touched.
//
// Results: 1 (or the new card's id) for success, 0 for failure; nothing is
// shown here, the commands report. Memory handed to the clipboard belongs to
// the clipboard. Threads: the main window's thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "store/card_clipboard.h"

namespace sb {

class WalletDocument;

constexpr wchar_t kCardClipboardFormat[] = L"CF_SAFEBINDERCARD";
// Registered formats that ask monitors, the history and the cloud to leave
// the copy alone.
constexpr wchar_t kExcludeFromMonitorFormat[] = L"ExcludeClipboardContentFromMonitorProcessing";
constexpr wchar_t kHistoryFormat[] = L"CanIncludeInClipboardHistory";
constexpr wchar_t kCloudFormat[] = L"CanUploadToCloudClipboard";

// The number of the registered card format (0 if it cannot be registered).
UINT CardClipboardFormat();

// 1 when the card's block is on the clipboard. After a failure past opening
// the clipboard, the clipboard is left empty.
int CopyCard(HWND owner, WalletDocument& doc, uint32_t cardId);

// CopyCard, then, only when it returned 1, DeleteRecord of the card. 1 when
// the card was removed (the caller drops it from its views).
int CutCard(HWND owner, WalletDocument& doc, uint32_t cardId);

// Stores the clipboard's card as a new card of `categoryId` (new id, data
// encrypted in a protected category). The new id, 0 on failure; `result`
// (may be null) gets the id, icon and name, or the reason.
uint32_t PasteCard(HWND owner, WalletDocument& doc, uint32_t categoryId,
                   PastedCard* result = nullptr);

// 1 when the clipboard holds the card format.
int ClipboardHasCard();

// Empties the clipboard when it holds a card that this process put there,
// wiping the card's forms first. Another program's card stays.
void ClearClipboardCard(HWND owner);

}  // namespace sb
