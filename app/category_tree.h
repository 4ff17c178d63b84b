// The category tree and the card list of the main window in wallet mode.
//
// The tree shows the wallet as a root item (data 0) with its categories and,
// under each, its cards; every item's data is a record id in the low 28 bits
// with kind bits above (below). The list shows the cards of one category as
// large icons, each item's data the bare card id. Both are children of the
// main window, which owns them; the notification handlers below answer
// their WM_NOTIFY (taps, Enter, expanding, tap-and-hold, custom draw), and
// the main window hands MSG_OPEN_CARD and MSG_TOGGLE_CATEGORY here. Wallet
// reads that fail skip the record; lookups that find nothing return null.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sb {

// Item data of tree items.
constexpr uint32_t kItemIdMask = 0x0FFFFFFF;
constexpr uint32_t kItemCategory = 0x10000000;   // bit 28
constexpr uint32_t kItemCard = 0x20000000;       // bit 29
constexpr uint32_t kItemProtected = 0x40000000;  // bit 30, with bit 28
constexpr uint32_t CategoryItemData(uint32_t id, bool isProtected) {
  return (id & kItemIdMask) | kItemCategory | (isProtected ? kItemProtected : 0);
}
constexpr uint32_t CardItemData(uint32_t id) { return (id & kItemIdMask) | kItemCard; }

// Colours of the items that are not selected, while the display has colours.
constexpr COLORREF kCardItemColour = RGB(0, 0, 255);
constexpr COLORREF kProtectedCategoryColour = RGB(255, 0, 0);

// Creates the tree (visible) and the list (hidden) with their fonts and
// image lists; null when the control could not be made.
HWND CreateCategoryTree(HWND mainWindow);
HWND CreateCardList(HWND mainWindow);
// Gives both views the tree font of the settings (again).
void SetViewFonts(HWND tree, HWND list);

// Rebuilds the whole tree from the open wallet: the root, then the
// categories in name order, each with its cards in name order; the root is
// expanded when there are categories. A large wallet's categories get their
// cards when first expanded or looked into (FillCategoryItem): the tree
// looks the same, and opening it costs no more than its categories.
void BuildCategoryTree(HWND tree);
// Refills the list with the cards of a category in name order, focuses it
// and selects the first card.
void FillCardList(HWND list, uint32_t categoryId);

// Edits of single items after a command changed the wallet; the commands
// change the views only through these.
// A new category under the root in name order, without cards; the root is
// expanded. Null when the item could not be made.
HTREEITEM AddCategoryItem(HWND tree, uint32_t categoryId, const wchar_t* name, int icon, bool isProtected);
// A category's new name, icon and protection; the categories are sorted again.
void UpdateCategoryItem(HWND tree, HTREEITEM item, uint32_t categoryId, const wchar_t* name, int icon,
                        bool isProtected);
// A new card under its category in name order; the category counts one card
// more. Null when the item could not be made.
HTREEITEM AddCardItem(HWND tree, HTREEITEM category, uint32_t cardId, const wchar_t* name, int icon);
// Makes the card items of a category whose cards the tree has not made yet
// (a large wallet's are made when first opened or looked into); nothing
// otherwise. Expanding a category and FindCardItem call it.
void FillCategoryItem(HWND tree, HTREEITEM category);
// A category of many cards opens with the items of its first screenful; the
// rest are made in slices on a timer of the tree once that has painted, and
// at once when a card is looked up or added. Whether the tree still owes
// some (tests, benchmarks).
bool TreeCardsPending(HWND tree);
// Tests: above this many cards in the wallet, categories are filled when
// first needed (0 restores the built-in bound).
void SetEagerTreeCardsForTesting(uint32_t cards);
// Tests: a category opens with `first` card items (0: a screenful), the rest
// made `slice` a tick (0: the built-in slice).
void SetTreeCardSlicesForTesting(size_t first, size_t slice);
// Deletes an item with what is under it; a category left without cards
// loses its expand button.
void RemoveTreeItem(HWND tree, HTREEITEM item);
// Selects the item, scrolls it into view and focuses the tree.
void SelectTreeItem(HWND tree, HTREEITEM item);
// A new card at the end of the list (which sorts itself), selected alone,
// scrolled into view and focused; its index, or -1.
int AddListCard(HWND list, uint32_t cardId, const wchar_t* name, int icon);
// Deletes the card's item from the list, when it is there.
void RemoveListCard(HWND list, uint32_t cardId);

HTREEITEM FindCategoryItem(HWND tree, uint32_t categoryId);
HTREEITEM FindCardItem(HWND tree, uint32_t cardId);
void CollapseAllCategories(HWND tree);
uint32_t CardOfListItem(HWND list, int index);  // 0 when there is no such item

uint32_t TreeItemData(HWND tree, HTREEITEM item);
std::wstring TreeItemText(HWND tree, HTREEITEM item);

// The root's text: the file name without folder and last extension.
std::wstring WalletTitleOfPath(const std::wstring& path);

// Runs the unlock prompt when the wallet is locked and the category is
// protected. True when the category may be shown (unlocked, unprotected, not
// readable, or the right password given).
bool UnlockForCategory(HWND mainWindow, uint32_t categoryId);

// WM_NOTIFY from the tree and the list (the main window forwards them).
LRESULT OnCategoryTreeNotify(HWND mainWindow, NMHDR* hdr);
LRESULT OnCardListNotify(HWND mainWindow, NMHDR* hdr);

// MSG_OPEN_CARD and MSG_TOGGLE_CATEGORY. Opening a card records it as the
// current one and hands it to the installed viewCard (shell_extensions.h);
// without one, nothing is shown.
void OnOpenCard(HWND mainWindow, uint32_t cardId, HTREEITEM item);
void OnToggleCategory(HWND mainWindow, uint32_t categoryId, HTREEITEM item);

// The tree colouring flag and its one-time display check (tests).
bool TreeColouring();
void ResetTreeColouringForTesting();

}  // namespace sb
