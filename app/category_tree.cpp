#include "app/category_tree.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/auto_lock.h"
#include "app/main_children.h"
#include "app/messages.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "platform/device_screen.h"
#include "platform/menu_bar.h"
#include "platform/popup_menu.h"
#include "platform/tap_hold.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store_win32/clipboard.h"
#include "store_win32/password_prompt.h"
#include "ui/fonts.h"
#include "ui/owners.h"
#include "ui/resources.h"
#include "ui/window_state.h"

namespace sb {

namespace {

constexpr UINT_PTR kPressSubclassId = 0x5342;  // "SB"
constexpr UINT kTreeItemFocused = 0x0001;       // TVIS_FOCUSED, missing from some headers

// Process-wide, as the display is: its depth is checked once per run.
bool g_treeColouring = true;
bool g_depthChecked = false;

// Each view's own state: where the last press on it landed (client
// coordinates). Taps are answered from it, not from the cursor: a press
// posted by a test or handed on late by the tap-and-hold subclass carries
// its own point.
//
// The tree also keeps its card items by card id, so a card is found without
// walking the tree (every item lookup of Wine's tree control searches all its
// items), and the categories whose cards it has not made yet: a large
// wallet's cards are made when their category is first opened or looked into.
//
// A large category opens with the items of its first screenful only; the
// rest, already read and sorted, are made a slice at a time on a timer of
// the tree, after the tap's paint (a tree item costs its insert, and 10,000
// of them would hold the tap up for longer than the listing does). Anything
// that needs the whole category (a card looked up or added, a rebuild) makes
// the rest at once first.
struct NamedCard {
  std::wstring name;
  std::string key;
  uint32_t id;
  uint32_t icon;
};

struct ViewPress {
  struct CardItem {
    HTREEITEM item;
    HTREEITEM category;
  };
  struct PendingCards {
    std::vector<NamedCard> cards;  // in name order
    size_t next = 0;               // the first not yet made
  };
  POINT at = {};
  std::unordered_map<uint32_t, CardItem> cardItems;
  std::unordered_map<HTREEITEM, uint32_t> unfilled;  // category item -> category id
  std::unordered_map<HTREEITEM, PendingCards> pending;  // category item -> its cards still to make
  void Observe(HWND, UINT msg, WPARAM, LPARAM lParam) {
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return;
    at.x = static_cast<short>(LOWORD(lParam));
    at.y = static_cast<short>(HIWORD(lParam));
  }
};

POINT LastPress(HWND view) {
  const ViewPress* press = WindowStateOf<ViewPress>(view, kPressSubclassId);
  return press ? press->at : POINT{};
}

ViewPress* TreeState(HWND tree) { return tree ? WindowStateOf<ViewPress>(tree, kPressSubclassId) : nullptr; }

// Up to this many cards in the wallet, every category's cards are made when
// the tree is built; above it, each category's when it is first needed.
constexpr uint32_t kEagerTreeCards = 5000;
uint32_t g_eagerTreeCards = kEagerTreeCards;

// A category of more cards than a screenful and this many more opens with a
// screenful; the rest are made this many a timer tick (a few ms each).
constexpr size_t kFirstCardsBeyondScreen = 8;
constexpr size_t kCardSlice = 1000;
constexpr UINT_PTR kFillTimerId = 0x5343;
constexpr UINT kFillTickMs = 10;
size_t g_firstCards = 0;  // 0: a screenful
size_t g_cardSlice = kCardSlice;

// Sends a control message straight to the control's own class procedure,
// past the subclasses of the view (tap-and-hold, press point). They look
// only at input, and under Wine every subclass layer costs a server round
// trip per message: building and searching a tree of thousands of items
// would otherwise take seconds.
LRESULT Direct(HWND view, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(view, GCLP_WNDPROC));
  return proc ? CallWindowProcW(proc, view, msg, wParam, lParam) : SendMessageW(view, msg, wParam, lParam);
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(Direct(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM RootOf(HWND tree) { return NextItem(tree, nullptr, TVGN_ROOT); }
HTREEITEM ChildOf(HWND tree, HTREEITEM item) { return NextItem(tree, item, TVGN_CHILD); }
HTREEITEM SiblingOf(HWND tree, HTREEITEM item) { return NextItem(tree, item, TVGN_NEXT); }

HWND MakeView(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
}

// Copies a fixed record text, which need not end in a NUL.
template <size_t N>
std::wstring RecordText(const char16_t (&text)[N]) {
  size_t n = 0;
  while (n < N && text[n]) ++n;
  return std::wstring(W(text), n);
}

// A listed record's name.
std::wstring ListedText(const RecordList& list, const ListedRecord& r) {
  const std::u16string name = list.Name(r);
  return std::wstring(W(name.c_str()), name.size());
}

// The collation key of a name without regard to case: keys compare as
// CompareStringW would compare the names, at a fraction of the cost per
// comparison (sorting thousands of cards calls it often).
std::string NameKey(const std::wstring& name) {
  const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, name.c_str(), static_cast<int>(name.size()), nullptr, 0);
  std::string key(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0)
    LCMapStringW(LOCALE_USER_DEFAULT, flags, name.c_str(), static_cast<int>(name.size()),
                 reinterpret_cast<wchar_t*>(&key[0]), n);
  return key;
}

void SortByName(std::vector<NamedCard>* cards) {
  std::stable_sort(cards->begin(), cards->end(), [](const NamedCard& a, const NamedCard& b) { return a.key < b.key; });
}

HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, HTREEITEM after, const std::wstring& text, int image,
                         uint32_t data, int children) {
  TVINSERTSTRUCTW ins = {};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  ins.item.pszText = const_cast<wchar_t*>(text.c_str());
  ins.item.iImage = image;
  ins.item.iSelectedImage = image;
  ins.item.lParam = static_cast<LPARAM>(data);
  ins.item.cChildren = children;
  return reinterpret_cast<HTREEITEM>(Direct(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

HTREEITEM TreeItemAt(HWND tree, POINT client, UINT flagsWanted) {
  TVHITTESTINFO hit = {};
  hit.pt = client;
  HTREEITEM item = TreeView_HitTest(tree, &hit);
  return (item && (hit.flags & flagsWanted)) ? item : nullptr;
}

int ListItemAt(HWND list, POINT client, UINT flagsWanted) {
  LVHITTESTINFO hit = {};
  hit.pt = client;
  int index = ListView_HitTest(list, &hit);
  return (index >= 0 && (hit.flags & flagsWanted)) ? index : -1;
}

// A tap or Enter on a tree item: categories toggle, cards open, the root
// does nothing.
void ActivateTreeItem(HWND mainWindow, HWND tree, HTREEITEM item) {
  if (!item) return;
  uint32_t data = TreeItemData(tree, item);
  uint32_t id = data & kItemIdMask;
  if (data & kItemCategory)
    PostMessageW(mainWindow, MSG_TOGGLE_CATEGORY, id, reinterpret_cast<LPARAM>(item));
  else if (data & kItemCard)
    PostMessageW(mainWindow, MSG_OPEN_CARD, id, reinterpret_cast<LPARAM>(item));
}

void SetNewButtonToolTip(HWND mainWindow, HWND tree) {
  HWND bar = MenuBarOf(mainWindow);
  if (!bar) return;
  HTREEITEM selected = TreeView_GetSelection(tree);
  bool onRecord = selected && TreeItemData(tree, selected) != 0;
  const AppState& shell = ContextOf(mainWindow).shell;
  const wchar_t* tips[1] = {onRecord ? shell.tipNewCard : shell.tipNewCategory};
  SendMessageW(bar, MBM_SETTOOLTIPS, 1, reinterpret_cast<LPARAM>(tips));
}

// Tracks the first pop-up of a context menu of the library at a screen
// point; the chosen command reaches the main window as WM_COMMAND.
// The menu opens below the held item (above it when there is no room), never
// over it: its name stays in sight while the menu is open.
void TrackContextMenu(HWND mainWindow, UINT menuId, HWND view, RECT item, bool greyPaste) {
  MapWindowPoints(view, HWND_DESKTOP, reinterpret_cast<POINT*>(&item), 2);
  MenuOwner menu(LoadMenuW(ResourceInstance(), MAKEINTRESOURCEW(menuId)));
  if (!menu) return;
  if (HMENU popup = GetSubMenu(menu.get(), 0)) {
    SendMessageW(mainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    if (greyPaste)
      EnableMenuItem(popup, CMD_PASTE_CARD, MF_BYCOMMAND | (ClipboardHasCard() ? MF_ENABLED : MF_GRAYED));
    TrackPopup(popup, TPM_VERTICAL, item.left, item.bottom, mainWindow, &item);
  }
}

LRESULT OnTreeItemExpanding(HWND mainWindow, const NMTREEVIEWW* nm) {
  uint32_t data = static_cast<uint32_t>(nm->itemNew.lParam);
  if (data == 0) return (nm->action & TVE_COLLAPSE) ? TRUE : FALSE;  // the root stays open
  if ((nm->action & TVE_EXPAND) && (data & kItemCategory)) {
    if (!UnlockForCategory(mainWindow, data & kItemIdMask)) return TRUE;
    FillCategoryItem(nm->hdr.hwndFrom, nm->itemNew.hItem);
  }
  return FALSE;
}

// Some tree controls (Wine's) collapse an item whatever the answer to the
// collapse notification: the root is opened again at once.
void OnTreeItemExpanded(HWND tree, const NMTREEVIEWW* nm) {
  if (nm->itemNew.lParam == 0 && (nm->action & TVE_COLLAPSE) && nm->itemNew.hItem)
    TreeView_Expand(tree, nm->itemNew.hItem, TVE_EXPAND);
}

void OnTreeContextGesture(HWND mainWindow, HWND tree, const ContextGestureInfo* info) {
  Selection& sel = CurrentSelection(mainWindow);
  sel.categoryId = 0;
  sel.cardId = 0;
  HTREEITEM item = TreeItemAt(tree, info->ptClient, TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT |
                                                        TVHT_ONITEMBUTTON);
  if (!item) return;
  TreeView_SelectItem(tree, item);
  RECT rc = {};
  TreeView_GetItemRect(tree, item, &rc, TRUE);
  UpdateWindow(tree);  // the held item shows selected before the menu opens
  uint32_t data = TreeItemData(tree, item);
  if (data == 0) {
    TrackContextMenu(mainWindow, IDM_ROOT_CONTEXT, tree, rc, false);
  } else if (data & kItemCategory) {
    sel.categoryId = data & kItemIdMask;
    sel.categoryItem = item;
    TrackContextMenu(mainWindow, IDM_CATEGORY_CONTEXT, tree, rc, true);
  } else if (data & kItemCard) {
    sel.cardId = data & kItemIdMask;
    sel.cardItem = item;
    TrackContextMenu(mainWindow, IDM_CARD_CONTEXT, tree, rc, false);
  }
}

LRESULT OnTreeCustomDraw(NMTVCUSTOMDRAW* draw) {
  if (!g_treeColouring) return CDRF_DODEFAULT;
  if (!g_depthChecked) {
    g_depthChecked = true;
    if (DeviceBitsPerPixel() < 8) {
      g_treeColouring = false;
      ClearColourDisplayFlag();
      return CDRF_DODEFAULT;
    }
  }
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      if (draw->nmcd.uItemState & CDIS_SELECTED) {
        // The selection stays plain to see while another window has the
        // focus (a prompt, a menu): the desktop would grey it out.
        draw->clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
        draw->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
        return CDRF_NOTIFYPOSTPAINT;
      }
      uint32_t data = static_cast<uint32_t>(draw->nmcd.lItemlParam);
      if (data & kItemCard)
        draw->clrText = kCardItemColour;
      else if ((data & kItemCategory) && (data & kItemProtected))
        draw->clrText = kProtectedCategoryColour;
      return CDRF_DODEFAULT;
    }
    case CDDS_ITEMPOSTPAINT: {
      // The dotted focus frame hugs the label and runs into its last
      // letter; the highlight alone marks the item, so the frame is painted
      // over in the highlight colour.
      RECT rc = {};
      HTREEITEM item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
      if (TreeView_GetItemRect(draw->nmcd.hdr.hwndFrom, item, &rc, TRUE)) {
        BrushOwner brush(CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
        FrameRect(draw->nmcd.hdc, &rc, brush.get());
      }
      return CDRF_DODEFAULT;
    }
  }
  return CDRF_DODEFAULT;
}

// Grey, centred near the top, in the list's own font.
void DrawEmptyListHint(HDC dc, HWND list) {
  RECT rc = {};
  GetClientRect(list, &rc);
  InflateRect(&rc, -8, 0);
  rc.top += 24;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, ResString(IDS_CARDLIST_EMPTY), -1, &rc, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

// The card list keeps its selected card in the highlight colours whatever has
// the focus (the list control would turn it grey or leave the label plain),
// draws no focus rectangle over the labels, and says what to do while the
// category holds no cards.
LRESULT OnListCustomDraw(NMLVCUSTOMDRAW* draw) {
  HWND list = draw->nmcd.hdr.hwndFrom;
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      if (ListView_GetItemCount(list) == 0) {
        DrawEmptyListHint(draw->nmcd.hdc, list);
        return CDRF_SKIPDEFAULT;
      }
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int index = static_cast<int>(draw->nmcd.dwItemSpec);
      draw->nmcd.uItemState &= ~CDIS_FOCUS;
      if (ListView_GetItemState(list, index, LVIS_SELECTED) & LVIS_SELECTED) {
        draw->nmcd.uItemState &= ~CDIS_SELECTED;
        draw->clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
        draw->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
      }
      return CDRF_DODEFAULT;
    }
  }
  return CDRF_DODEFAULT;
}

// The card of a list item with its tree item becomes the current card.
uint32_t SelectListCard(HWND mainWindow, HWND list, int index) {
  Selection& sel = CurrentSelection(mainWindow);
  sel.cardId = CardOfListItem(list, index);
  sel.cardItem = sel.cardId ? FindCardItem(CategoryTreeOf(mainWindow), sel.cardId) : nullptr;
  sel.cardIndex = index;
  return sel.cardId;
}

void OnListContextGesture(HWND mainWindow, HWND list, const ContextGestureInfo* info) {
  CurrentSelection(mainWindow).cardId = 0;
  int index = ListItemAt(list, info->ptClient, LVHT_ONITEM);
  if (index < 0) return;
  ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, index, FALSE);
  RECT rc = {};
  ListView_GetItemRect(list, index, &rc, LVIR_BOUNDS);
  if (!SelectListCard(mainWindow, list, index)) return;
  UpdateWindow(list);
  TrackContextMenu(mainWindow, IDM_CARD_CONTEXT, list, rc, false);
}

}  // namespace

HWND CreateCategoryTree(HWND mainWindow) {
  HWND tree = MakeView(mainWindow, WC_TREEVIEWW, L"SafebinderMax.CategoryView",
                       WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_CLIPCHILDREN | TVS_HASBUTTONS |
                           TVS_HASLINES | TVS_SHOWSELALWAYS,
                       IDC_CATEGORY_TREE);
  if (!tree) return nullptr;
  if (HIMAGELIST small = GetSmallImageList()) {
    TreeView_SetImageList(tree, small, TVSIL_NORMAL);
    TreeView_SetImageList(tree, small, TVSIL_STATE);
  }
  AttachWindowState<ViewPress>(tree, kPressSubclassId);
  EnableTapAndHold(tree, TapHoldMode::Notify);
  return tree;
}

HWND CreateCardList(HWND mainWindow) {
  HWND list = MakeView(mainWindow, WC_LISTVIEWW, L"SafebinderMax.FileView",
                       WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_CLIPCHILDREN | LVS_ICON | LVS_AUTOARRANGE |
                           LVS_SORTASCENDING | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                       IDC_CARD_LIST);
  if (!list) return nullptr;
  ListView_SetExtendedListViewStyle(list, LVS_EX_ONECLICKACTIVATE);
  if (HIMAGELIST large = GetLargeImageList()) {
    ListView_SetImageList(list, large, LVSIL_NORMAL);
    ListView_SetImageList(list, large, LVSIL_STATE);
  }
  AttachWindowState<ViewPress>(list, kPressSubclassId);
  EnableTapAndHold(list, TapHoldMode::Notify);
  return list;
}

void SetViewFonts(HWND tree, HWND list) {
  // Each request for a tree font makes a new one and deletes the last: ask once.
  const Settings& settings = ContextOf(tree).settings;
  HFONT font = GetAppFont(TreeFontIndex(settings.treeFontSize, settings.treeFontBold));
  for (HWND view : {tree, list})
    if (view) SendMessageW(view, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

std::wstring WalletTitleOfPath(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

namespace {

// Makes the card items of list[from, to) under `category`, last to last.
void MakeCardItems(HWND tree, ViewPress* state, HTREEITEM category, const std::vector<NamedCard>& list,
                   size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const NamedCard& card = list[i];
    HTREEITEM item = InsertTreeItem(tree, category, TVI_LAST, card.name, static_cast<int>(card.icon),
                                    CardItemData(card.id), 0);
    if (item && state) state->cardItems[card.id] = ViewPress::CardItem{item, category};
  }
}

// Makes the card items of `list` (sorted here) under `category`.
void InsertCards(HWND tree, ViewPress* state, HTREEITEM category, std::vector<NamedCard>* list) {
  SortByName(list);
  MakeCardItems(tree, state, category, *list, 0, list->size());
}

// Makes up to `most` of the cards still to make, category by category, with
// the tree's redraw off; the timer stops once none are left.
void MakePendingCards(HWND tree, ViewPress* state, size_t most) {
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  while (most > 0 && !state->pending.empty()) {
    auto it = state->pending.begin();
    ViewPress::PendingCards& p = it->second;
    const size_t to = p.next + std::min(most, p.cards.size() - p.next);
    MakeCardItems(tree, state, it->first, p.cards, p.next, to);
    most -= to - p.next;
    p.next = to;
    if (p.next == p.cards.size()) state->pending.erase(it);
  }
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  if (state->pending.empty()) KillTimer(tree, kFillTimerId);
}

void CALLBACK OnFillTimer(HWND tree, UINT, UINT_PTR, DWORD) {
  ViewPress* state = TreeState(tree);
  if (!state || state->pending.empty()) {
    KillTimer(tree, kFillTimerId);
    return;
  }
  MakePendingCards(tree, state, g_cardSlice);
}

// Every card item the tree still owes, made now.
void FinishPendingCards(HWND tree, ViewPress* state) {
  if (state && !state->pending.empty()) MakePendingCards(tree, state, SIZE_MAX);
}

// How many card items a category opens with: a screenful, and a few more.
size_t FirstCards(HWND tree) {
  if (g_firstCards) return g_firstCards;
  return static_cast<size_t>(std::max<UINT>(TreeView_GetVisibleCount(tree), 16)) + kFirstCardsBeyondScreen;
}

}  // namespace

void BuildCategoryTree(HWND tree) {
  if (!tree) return;
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  ViewPress* state = TreeState(tree);
  if (state) {
    state->cardItems.clear();
    state->unfilled.clear();
    state->pending.clear();
    KillTimer(tree, kFillTimerId);
  }
  Direct(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  WalletDocument& wallet = ContextOf(tree).wallet;
  uint32_t categories = 0, cards = 0;
  if (wallet.IsOpen()) wallet.CountRecords(&categories, &cards);
  if (!wallet.IsOpen()) {
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    return;
  }
  HTREEITEM root = InsertTreeItem(tree, TVI_ROOT, TVI_FIRST, WalletTitleOfPath(W(wallet.GetPath().c_str())), 0, 0, 1);
  RecordList records;
  if (categories > 0 && root) wallet.ListRecords(&records);

  // The cards of each category, in name order; of a large wallet only how
  // many there are.
  std::unordered_map<uint32_t, std::vector<NamedCard>> byCategory;
  std::unordered_map<uint32_t, int> counts;
  const bool eager = cards <= g_eagerTreeCards || !state;
  for (const ListedRecord& r : records) {
    if (!r.isCard) continue;
    ++counts[r.categoryId];
    if (!eager) continue;
    std::wstring name = ListedText(records, r);
    std::string key = NameKey(name);
    byCategory[r.categoryId].push_back(NamedCard{std::move(name), std::move(key), r.id, r.icon});
  }
  // Every category first, then the cards of each: the control looks an item
  // up by searching its items in the order they were made (Wine does), so
  // with the categories at the front each card's insert finds its parent at
  // once, and appending under it costs the same for the last card as for the
  // first.
  std::vector<std::pair<HTREEITEM, std::vector<NamedCard>*>> filled;
  for (const ListedRecord& r : records) {
    if (r.isCard) continue;
    const auto count = counts.find(r.id);
    const int n = count != counts.end() ? count->second : 0;
    HTREEITEM category = InsertTreeItem(tree, root, TVI_SORT, ListedText(records, r), static_cast<int>(r.icon),
                                        CategoryItemData(r.id, r.flag != 0), n);
    if (!category) continue;
    if (eager) {
      filled.emplace_back(category, &byCategory[r.id]);
    } else if (n > 0) {
      state->unfilled.emplace(category, r.id);
    }
  }
  for (auto& f : filled) InsertCards(tree, state, f.first, f.second);
  if (root && !records.empty()) TreeView_Expand(tree, root, TVE_EXPAND);
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(tree, nullptr, TRUE);
}

void FillCategoryItem(HWND tree, HTREEITEM category) {
  ViewPress* state = TreeState(tree);
  if (!state || !category) return;
  auto pending = state->unfilled.find(category);
  if (pending == state->unfilled.end()) return;
  const uint32_t categoryId = pending->second;
  state->unfilled.erase(pending);
  std::vector<CardRecord> cards;
  ContextOf(tree).wallet.ListCards(categoryId, &cards);
  std::vector<NamedCard> list;
  list.reserve(cards.size());
  for (const CardRecord& c : cards) {
    std::wstring name = RecordText(c.name);
    std::string key = NameKey(name);
    list.push_back(NamedCard{std::move(name), std::move(key), c.id, c.icon});
  }
  SortByName(&list);
  const size_t first = std::min(list.size(), FirstCards(tree));
  MakeCardItems(tree, state, category, list, 0, first);
  const bool empty = list.empty();
  if (first < list.size()) {
    ViewPress::PendingCards& rest = state->pending[category];
    rest.cards = std::move(list);
    rest.next = first;
    for (size_t i = first; i < rest.cards.size(); ++i) std::string().swap(rest.cards[i].key);  // sorted already
    SetTimer(tree, kFillTimerId, kFillTickMs, &OnFillTimer);
  }
  TVITEMW tv = {};
  tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = category;
  tv.cChildren = empty ? 0 : 1;
  Direct(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

void SetEagerTreeCardsForTesting(uint32_t cards) { g_eagerTreeCards = cards ? cards : kEagerTreeCards; }

void SetTreeCardSlicesForTesting(size_t first, size_t slice) {
  g_firstCards = first;
  g_cardSlice = slice ? slice : kCardSlice;
}

bool TreeCardsPending(HWND tree) {
  const ViewPress* state = TreeState(tree);
  return state && !state->pending.empty();
}

void FillCardList(HWND list, uint32_t categoryId) {
  if (!list) return;
  Direct(list, LVM_DELETEALLITEMS, 0, 0);
  WalletDocument& wallet = ContextOf(list).wallet;
  if (!wallet.IsOpen() || wallet.CountCards(categoryId) == 0) return;
  std::vector<CardRecord> cards;
  wallet.ListCards(categoryId, &cards);
  std::vector<NamedCard> sorted;
  sorted.reserve(cards.size());
  for (const CardRecord& c : cards) {
    std::wstring name = RecordText(c.name);
    std::string key = NameKey(name);
    sorted.push_back(NamedCard{std::move(name), std::move(key), c.id, c.icon});
  }
  SortByName(&sorted);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  int i = 0;
  for (const NamedCard& card : sorted) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = i++;
    item.pszText = const_cast<wchar_t*>(card.name.c_str());
    item.iImage = static_cast<int>(card.icon);
    item.lParam = static_cast<LPARAM>(card.id);
    Direct(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  SetFocus(list);
  ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

uint32_t TreeItemData(HWND tree, HTREEITEM item) {
  if (!item) return 0;
  TVITEMW tv = {};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  if (!Direct(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return 0;
  return static_cast<uint32_t>(tv.lParam);
}

std::wstring TreeItemText(HWND tree, HTREEITEM item) {
  wchar_t buf[128] = {};
  TVITEMW tv = {};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = buf;
  tv.cchTextMax = 127;
  if (!item || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return L"";
  return buf;
}

namespace {

int ChildCount(HWND tree, HTREEITEM item) {
  TVITEMW tv = {};
  tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = item;
  return Direct(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) ? tv.cChildren : 0;
}

void SetChildCount(HWND tree, HTREEITEM item, int count) {
  TVITEMW tv = {};
  tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = item;
  tv.cChildren = count > 0 ? count : 0;
  Direct(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

}  // namespace

HTREEITEM AddCategoryItem(HWND tree, uint32_t categoryId, const wchar_t* name, int icon, bool isProtected) {
  HTREEITEM root = RootOf(tree);
  HTREEITEM item = InsertTreeItem(tree, root, TVI_SORT, name ? name : L"", icon,
                                  CategoryItemData(categoryId, isProtected), 0);
  if (item) TreeView_Expand(tree, root, TVE_EXPAND);
  return item;
}

void UpdateCategoryItem(HWND tree, HTREEITEM item, uint32_t categoryId, const wchar_t* name, int icon,
                        bool isProtected) {
  if (!item) return;
  TVITEMW tv = {};
  tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  tv.hItem = item;
  tv.pszText = const_cast<wchar_t*>(name ? name : L"");
  tv.iImage = tv.iSelectedImage = icon;
  tv.lParam = static_cast<LPARAM>(CategoryItemData(categoryId, isProtected));
  TreeView_SetItem(tree, &tv);
  TreeView_SortChildren(tree, RootOf(tree), FALSE);
}

HTREEITEM AddCardItem(HWND tree, HTREEITEM category, uint32_t cardId, const wchar_t* name, int icon) {
  if (!category) return nullptr;
  ViewPress* state = TreeState(tree);
  if (state && state->unfilled.count(category)) {
    // Its cards come from the wallet, which may already hold this one.
    FillCategoryItem(tree, category);
    FinishPendingCards(tree, state);
    auto made = state->cardItems.find(cardId);
    if (made != state->cardItems.end() && made->second.category == category) return made->second.item;
  }
  FinishPendingCards(tree, state);  // sorted in among all its cards
  SetChildCount(tree, category, ChildCount(tree, category) + 1);
  HTREEITEM item = InsertTreeItem(tree, category, TVI_SORT, name ? name : L"", icon, CardItemData(cardId), 0);
  if (item && state) state->cardItems[cardId] = ViewPress::CardItem{item, category};
  return item;
}

void RemoveTreeItem(HWND tree, HTREEITEM item) {
  if (!item) return;
  const uint32_t data = TreeItemData(tree, item);
  const bool card = (data & kItemCard) != 0;
  if (ViewPress* state = TreeState(tree)) {
    if (card) {
      auto it = state->cardItems.find(data & kItemIdMask);
      if (it != state->cardItems.end() && it->second.item == item) state->cardItems.erase(it);
    } else {
      state->unfilled.erase(item);
      state->pending.erase(item);
      for (auto it = state->cardItems.begin(); it != state->cardItems.end();)
        it = it->second.category == item ? state->cardItems.erase(it) : std::next(it);
    }
  }
  HTREEITEM parent = TreeView_GetParent(tree, item);
  TreeView_DeleteItem(tree, item);
  if (card && parent && !ChildOf(tree, parent)) SetChildCount(tree, parent, 0);
}

void SelectTreeItem(HWND tree, HTREEITEM item) {
  TreeView_SelectItem(tree, item);
  TreeView_EnsureVisible(tree, item);
  SetFocus(tree);
}

int AddListCard(HWND list, uint32_t cardId, const wchar_t* name, int icon) {
  LVITEMW lv = {};
  lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  lv.iItem = ListView_GetItemCount(list);
  lv.pszText = const_cast<wchar_t*>(name ? name : L"");
  lv.iImage = icon;
  lv.lParam = static_cast<LPARAM>(cardId);
  lv.state = lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  int index = ListView_InsertItem(list, &lv);
  if (index >= 0) ListView_EnsureVisible(list, index, FALSE);
  SetFocus(list);
  return index;
}

void RemoveListCard(HWND list, uint32_t cardId) {
  LVFINDINFOW find = {};
  find.flags = LVFI_PARAM;
  find.lParam = static_cast<LPARAM>(cardId);
  int index = ListView_FindItem(list, -1, &find);
  if (index >= 0) ListView_DeleteItem(list, index);
}

HTREEITEM FindCategoryItem(HWND tree, uint32_t categoryId) {
  HTREEITEM root = RootOf(tree);
  for (HTREEITEM c = root ? ChildOf(tree, root) : nullptr; c; c = SiblingOf(tree, c)) {
    uint32_t data = TreeItemData(tree, c);
    if (data == CategoryItemData(categoryId, false) || data == CategoryItemData(categoryId, true)) return c;
  }
  return nullptr;
}

HTREEITEM FindCardItem(HWND tree, uint32_t cardId) {
  if (ViewPress* state = TreeState(tree)) {
    auto it = state->cardItems.find(cardId);
    if (it != state->cardItems.end()) return it->second.item;
    // Not made yet: its category's cards are made now.
    if (!state->pending.empty()) {
      FinishPendingCards(tree, state);
      it = state->cardItems.find(cardId);
      if (it != state->cardItems.end()) return it->second.item;
    }
    CardRecord card;
    WalletDocument& wallet = ContextOf(tree).wallet;
    if (state->unfilled.empty() || !wallet.IsOpen() || !wallet.GetCardRecord(cardId, &card)) return nullptr;
    HTREEITEM category = FindCategoryItem(tree, card.categoryId);
    if (!category || !state->unfilled.count(category)) return nullptr;
    FillCategoryItem(tree, category);
    FinishPendingCards(tree, state);
    it = state->cardItems.find(cardId);
    return it != state->cardItems.end() ? it->second.item : nullptr;
  }
  HTREEITEM root = RootOf(tree);
  for (HTREEITEM c = root ? ChildOf(tree, root) : nullptr; c; c = SiblingOf(tree, c))
    for (HTREEITEM k = ChildOf(tree, c); k; k = SiblingOf(tree, k))
      if (TreeItemData(tree, k) == CardItemData(cardId)) return k;
  return nullptr;
}

void CollapseAllCategories(HWND tree) {
  HTREEITEM root = RootOf(tree);
  for (HTREEITEM c = root ? ChildOf(tree, root) : nullptr; c; c = SiblingOf(tree, c))
    TreeView_Expand(tree, c, TVE_COLLAPSE);
}

uint32_t CardOfListItem(HWND list, int index) {
  if (index < 0) return 0;
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return static_cast<uint32_t>(item.lParam);
}

bool UnlockForCategory(HWND mainWindow, uint32_t categoryId) {
  WalletDocument& wallet = ContextOf(mainWindow).wallet;
  if (!wallet.IsLocked()) return true;
  CategoryRecord record;
  if (!wallet.GetCategory(categoryId, &record) || !record.protectedFlag) return true;
  return PasswordPrompt(mainWindow, nullptr, &wallet, PROMPT_UNLOCK) == 1;
}

LRESULT OnCategoryTreeNotify(HWND mainWindow, NMHDR* hdr) {
  // Painting is not the user's doing: it must not hold off the automatic lock.
  if (hdr->code == NM_CUSTOMDRAW) return OnTreeCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(hdr));
  NoteActivity();
  HWND tree = hdr->hwndFrom;
  switch (hdr->code) {
    case NM_CLICK:
      ActivateTreeItem(mainWindow, tree, TreeItemAt(tree, LastPress(tree), TVHT_ONITEM));
      return 0;
    case NM_RETURN:
      ActivateTreeItem(mainWindow, tree, TreeView_GetSelection(tree));
      return TRUE;
    case TVN_ITEMEXPANDINGW:
      return OnTreeItemExpanding(mainWindow, reinterpret_cast<NMTREEVIEWW*>(hdr));
    case TVN_ITEMEXPANDEDW:
      OnTreeItemExpanded(tree, reinterpret_cast<NMTREEVIEWW*>(hdr));
      return 0;
    case TVN_SELCHANGEDW:
      SetNewButtonToolTip(mainWindow, tree);
      return 0;
    case NM_SETFOCUS:
      SetNewButtonToolTip(mainWindow, tree);
      if (HTREEITEM selected = TreeView_GetSelection(tree))
        TreeView_SetItemState(tree, selected, kTreeItemFocused, kTreeItemFocused);
      return 0;
    case NM_CONTEXTGESTURE:
      OnTreeContextGesture(mainWindow, tree, reinterpret_cast<ContextGestureInfo*>(hdr));
      return 0;
  }
  return 0;
}

LRESULT OnCardListNotify(HWND mainWindow, NMHDR* hdr) {
  if (hdr->code == NM_CUSTOMDRAW) return OnListCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
  NoteActivity();
  HWND list = hdr->hwndFrom;
  switch (hdr->code) {
    case NM_CLICK: {
      int index = ListItemAt(list, LastPress(list), LVHT_ONITEMICON | LVHT_ONITEMLABEL);
      if (index < 0) return 0;
      uint32_t card = SelectListCard(mainWindow, list, index);
      if (card)
        PostMessageW(mainWindow, MSG_OPEN_CARD, card, reinterpret_cast<LPARAM>(CurrentSelection(mainWindow).cardItem));
      return 0;
    }
    case NM_RETURN: {
      int index = ListView_GetNextItem(list, -1, LVNI_SELECTED);
      uint32_t card = CardOfListItem(list, index);
      HTREEITEM item = card ? FindCardItem(CategoryTreeOf(mainWindow), card) : nullptr;
      if (item) PostMessageW(mainWindow, MSG_OPEN_CARD, card, reinterpret_cast<LPARAM>(item));
      return 0;
    }
    case NM_CONTEXTGESTURE:
      OnListContextGesture(mainWindow, list, reinterpret_cast<ContextGestureInfo*>(hdr));
      return 0;
  }
  return 0;
}

void OnOpenCard(HWND mainWindow, uint32_t cardId, HTREEITEM item) {
  Selection& sel = CurrentSelection(mainWindow);
  sel.cardId = cardId;
  sel.cardItem = item;
  if (auto view = ContextOf(mainWindow).extensions.viewCard) view(mainWindow, cardId);
}

void OnToggleCategory(HWND mainWindow, uint32_t categoryId, HTREEITEM item) {
  HWND tree = CategoryTreeOf(mainWindow);
  if (!item || !tree) return;
  if (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) {
    TreeView_Expand(tree, item, TVE_COLLAPSE);
    return;
  }
  if (!UnlockForCategory(mainWindow, categoryId)) return;
  FillCategoryItem(tree, item);
  TreeView_Expand(tree, item, TVE_EXPAND);
}

bool TreeColouring() { return g_treeColouring; }

void ResetTreeColouringForTesting() {
  g_treeColouring = true;
  g_depthChecked = false;
  ResetColourDisplayFlagForTesting();
}

}  // namespace sb
