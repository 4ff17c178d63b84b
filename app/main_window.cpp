/*
 * Creates the main window and routes its messages to the wallet, the views and the command table.
 * CreateMainWindow passes the AppContext as the creation parameter; OnNcCreate ties a
 * MainWindowState to the window and OnNcDestroy frees it. Work that opens a menu or changes the
 * view is often posted as a private MSG_ message, so it runs after the control that asked for it
 * has had its answer. Closing goes in stages: WM_CLOSE lets an open card window apply its changes,
 * MSG_EXIT closes the wallet and saves the settings, and WM_DESTROY clears the clipboard and ends
 * the message loop.
 */
#include "app/main_window.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/auto_lock.h"
#include "app/card_handoff.h"
#include "app/category_tree.h"
#include "app/commands.h"
#include "app/confirm_panel.h"
#include "app/forms_file.h"
#include "app/messages.h"
#include "app/nav_bar.h"
#include "app/open_wallet.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "app/views.h"
#include "cards/card_window.h"
#include "cards/value_clipboard.h"
#include "platform/device_screen.h"
#include "platform/dialog_tag.h"
#include "platform/doclist.h"
#include "platform/input_panel.h"
#include "platform/launcher.h"
#include "platform/menu_bar.h"
#include "platform/popup_menu.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "platform/window_slot.h"
#include "res/resource.h"
#include "store/custom_forms.h"
#include "store_win32/clipboard.h"
#include "store_win32/password_prompt.h"
#include "ui/fonts.h"
#include "ui/memory.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {

namespace {

constexpr int kMenuBarStrip = 26;

// The window's own state (app/app_context.h), made at WM_NCCREATE and
// deleted at WM_NCDESTROY.
MainWindowState* StateOf(HWND hwnd) { return WindowSlotState<MainWindowState>(hwnd, GWLP_USERDATA); }

// Items of the category menu.
constexpr UINT kCategoryMenuTitleItem = 1;
// Category i of the sorted menu gets the id 1000 + i, well clear of the title item's 1 and of 0
// for no choice.
constexpr UINT kCategoryMenuFirstItem = 1000;


// ---- Layout and painting -----------------------------------------------------


void OnSize(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  MoveWindow(NavBarOf(hwnd), rc.left, rc.top, rc.right, kNavBarHeight, TRUE);
  LayoutDocumentList(hwnd);
  // The tree and the card list share one rectangle, as they take turns being visible. It reaches
  // one pixel past each side: a client width of 240 gives x = -1 and a width of 242, so the side
  // borders fall outside the window.
  MoveWindow(CategoryTreeOf(hwnd), rc.left - 1, rc.top + kNavBarHeight, rc.right + 2, rc.bottom - 21, TRUE);
  MoveWindow(CardListOf(hwnd), rc.left - 1, rc.top + kNavBarHeight, rc.right + 2, rc.bottom - 21, TRUE);
}

void PaintBanner(HDC dc) {
  HINSTANCE res = ResourceInstance();
  {
    // The inner block makes `pen` put the old pen back before `black` deletes its own; a pen must
    // not be deleted while it is selected.
    PenOwner black(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    SelectedObject pen(dc, black.get());
    MoveToEx(dc, 0, 188, nullptr);
    // LineTo leaves out its end point, so this fills x = 0 to 239.
    LineTo(dc, 240, 188);
  }
  // Without the resource module the line is still drawn, only the picture is left out.
  if (!res) return;
  ImageListOwner banner(ImageList_LoadImageW(res, MAKEINTRESOURCEW(IDB_BANNER), 240, 0, CLR_NONE, IMAGE_BITMAP,
                                             LR_CREATEDIBSECTION));
  if (banner) ImageList_Draw(banner.get(), 0, dc, 0, 190, ILD_NORMAL);
}

void OnPaint(HWND hwnd) {
  {
    // Made even when nothing is drawn: BeginPaint and EndPaint validate the window, and without
    // them Windows would send WM_PAINT again and again.
    PaintDc paint(hwnd);
    // The banner has a fixed place starting at y = 190, so screens lower than 320 pixels do
    // without it.
    if (InDocumentListMode(hwnd) && DeviceScreenHeight() >= 320) PaintBanner(paint.get());
  }
  MainWindowState* state = StateOf(hwnd);
  if (!state) return;
  // With exitWhenShown the program closes itself after its first paint. The `painted` flag keeps
  // later paints from posting another close.
  if (state->context->shell.exitWhenShown && !state->painted) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  state->painted = true;
}

// ---- Notifications -----------------------------------------------------------

// The held document's commands; they act on the selected document, which
// the hold has made it.
void TrackDocumentMenu(HWND hwnd, POINT screen) {
  // The popup belongs to the loaded menu, so the owner has to live until TrackPopup returns.
  MenuOwner menu(LoadMenuW(ResourceInstance(), MAKEINTRESOURCEW(IDM_DOCUMENT_CONTEXT)));
  HMENU popup = menu ? GetSubMenu(menu.get(), 0) : nullptr;
  if (!popup) return;
  // Runs OnInitMenuPopup on this menu, which greys the commands that cannot work now.
  SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  // No TPM_RETURNCMD here: the choice arrives as an ordinary WM_COMMAND and goes through the
  // command table.
  TrackPopup(popup, 0, screen.x, screen.y, hwnd);
}

LRESULT OnDocumentListNotify(HWND hwnd, NMHDR* hdr) {
  NoteActivity();
  switch (hdr->code) {
    case DLN_DOCUMENTOPENED: {
      const auto* note = reinterpret_cast<const DocListNotify*>(hdr);
      // The path is copied because the posted message is handled after this notification, and its
      // data, may be gone. A path too long for the buffer with its terminator leaves it empty, and
      // OnOpenDocument then does nothing.
      wchar_t* chosen = ContextOf(hwnd).shell.chosenDocument;
      chosen[0] = L'\0';
      if (note->path && wcslen(note->path) < kChosenDocumentChars) wcscpy(chosen, note->path);
      PostMessageW(hwnd, MSG_OPEN_DOCUMENT, 0, 0);
      return 0;
    }
    // The answer is inverted for the list: 0 lets the deletion go on, 1 stops it.
    case DLN_CONFIRMDELETE:
      // Only an OK deletes: a panel that could not be shown (-1) keeps the file.
      return RunConfirmPanel(hwnd, reinterpret_cast<const DocListNotify*>(hdr)->path) == 1 ? 0 : 1;
    case DLN_CONTEXTMENU:
      TrackDocumentMenu(hwnd, reinterpret_cast<const DocListContextNotify*>(hdr)->ptScreen);
      return 0;
    case DLN_RELAYOUT:
      LayoutDocumentList(hwnd);
      return 0;
  }
  return 0;
}

LRESULT OnNotify(HWND hwnd, NMHDR* hdr) {
  switch (hdr->idFrom) {
    case IDC_DOCUMENT_LIST:
      return OnDocumentListNotify(hwnd, hdr);
    case IDC_NAVBAR:
      if (hdr->code == NM_CUSTOMDRAW)
        return NavBarCustomDraw(hdr->hwndFrom, reinterpret_cast<NMTBCUSTOMDRAW*>(hdr),
                                ContextOf(hwnd).wallet.IsLocked());
      if (hdr->code == TBN_DROPDOWN) {
        NoteActivity();
        // Posted, so the bar gets its answer before the menu starts its own message loop.
        PostMessageW(hwnd, MSG_CATEGORY_MENU, 0, 0);
        return TBDDRET_DEFAULT;
      }
      return 0;
    case IDC_CATEGORY_TREE:
      return OnCategoryTreeNotify(hwnd, hdr);
    case IDC_CARD_LIST:
      return OnCardListNotify(hwnd, hdr);
  }
  return 0;
}

// ---- Private messages ------------------------------------------------------

// A menu item shows '&' as a mnemonic mark unless it is doubled.
std::wstring MenuItemText(const std::wstring& text) {
  // "R&D" becomes "R&&D", which the menu shows as "R&D".
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'&') out.push_back(L'&');
    out.push_back(c);
  }
  return out;
}

std::wstring CategoryName(const CategoryRecord& r) {
  // A name that fills the whole field has no terminator, so the scan also stops at the field's
  // length.
  size_t n = 0;
  while (n < kCategoryNameChars && r.name[n]) ++n;
  return std::wstring(W(r.name), n);
}


// MSG_CATEGORY_MENU: "Categories" and then every category by name.
void ShowCategoryMenu(HWND hwnd) {
  WalletDocument& wallet = ContextOf(hwnd).wallet;
  std::vector<CategoryRecord> categories;
  if (wallet.IsOpen()) wallet.ListCategories(&categories);
  std::vector<std::wstring> names;
  for (const CategoryRecord& c : categories) names.push_back(CategoryName(c));
  // Positions are sorted instead of the records, which keeps `categories` and `names` in step. For
  // the names "Work" and "Bank" the order becomes 1, 0, so menu id 1000 leads to index 1, "Bank".
  std::vector<size_t> order(categories.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Names that compare equal, ignoring case, stay in the order in which the wallet listed them.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, names[a].c_str(), -1, names[b].c_str(), -1) ==
           CSTR_LESS_THAN;
  });

  MenuOwner menu(CreatePopupMenu());
  if (!menu) return;
  AppendMenuW(menu.get(), MF_STRING, kCategoryMenuTitleItem, ResString(IDS_NAV_CATEGORIES));
  if (!order.empty()) AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < order.size(); ++i)
    AppendMenuW(menu.get(), MF_STRING, kCategoryMenuFirstItem + i, MenuItemText(names[order[i]]).c_str());
  RECT bar = {};
  GetWindowRect(NavBarOf(hwnd), &bar);
  UINT chosen = TrackPopup(menu.get(), TPM_RETURNCMD, 0, bar.bottom, hwnd);
  menu.reset();

  if (chosen == kCategoryMenuTitleItem) {
    ShowCategoryView(hwnd, true);
    return;
  }
  // A dismissed menu gives 0, which the first test catches; the subtraction is unsigned and relies
  // on that test coming first.
  if (chosen < kCategoryMenuFirstItem || chosen - kCategoryMenuFirstItem >= order.size()) return;
  size_t index = order[chosen - kCategoryMenuFirstItem];
  const CategoryRecord& category = categories[index];
  HWND nav = NavBarOf(hwnd);
  // The chosen name goes on the bar before the password prompt, so the old title is kept for
  // putting back.
  const std::wstring before = NavTitle(nav);
  SetNavTexts(nav, names[index].c_str(), nullptr);
  if (wallet.IsLocked() && category.protectedFlag &&
      PasswordPrompt(hwnd, nullptr, &wallet, PROMPT_UNLOCK) != 1) {
    // The view stays as it was (cancelled, timed out, left empty): so does
    // the title that names it.
    if (IsWindow(nav)) SetNavTexts(nav, before.c_str(), nullptr);
    return;
  }
  ShowCardView(hwnd, category);
}

void OnWalletOpened(HWND hwnd) {
  AppContext& context = ContextOf(hwnd);
  WalletDocument& wallet = context.wallet;
  // Fills the shell's copies of the auto-lock and forms settings. This must come before
  // LoadWalletCustomForms, which reads context.forms.
  wallet.GetSettings(&context.autoLock, nullptr, &context.forms);
  // The selection may hold ids and tree items of the wallet shown before, and these mean nothing
  // in the new one.
  ClearSelection(hwnd);
  if (auto clear = context.extensions.clearSearchResults) clear();
  ShowViews(hwnd, MainView::kCategories);
  SetNavTexts(NavBarOf(hwnd), ResString(IDS_NAV_CATEGORIES),
              ResString(wallet.IsLocked() ? IDS_NAV_LOCKED : IDS_NAV_UNLOCKED));
  if (HWND bar = MenuBarOf(hwnd)) ShowWindow(bar, SW_SHOWNA);
  HWND tree = CategoryTreeOf(hwnd);
  SetFocus(tree);
  // The result is not used: a failure has already been shown, and the wallet opens without custom
  // forms.
  LoadWalletCustomForms(hwnd);
  BuildCategoryTree(tree);
  NoteActivity();
}

void OnOpenDocument(HWND hwnd) {
  AppContext& context = ContextOf(hwnd);
  if (!context.shell.chosenDocument[0]) return;
  // A local copy, so a new notification that rewrites chosenDocument cannot change the path
  // halfway. Both buffers have the same size, so the copy fits.
  wchar_t path[kChosenDocumentChars];
  wcscpy(path, context.shell.chosenDocument);
  // A failed or cancelled open leaves the settings and the document list as they were; the file is
  // recorded only after success.
  if (!OpenWallet(hwnd, path, L"")) return;
  SetSettingsFile(&context.settings, path);
  SaveSettings(&context.settings);
  ShowCategoryView(hwnd);
}

void OnLockState(HWND hwnd, bool locked) {
  HWND nav = NavBarOf(hwnd);
  if (locked) {
    SetNavTexts(nav, ResString(IDS_NAV_CATEGORIES), ResString(IDS_NAV_LOCKED));
    CollapseAllCategories(CategoryTreeOf(hwnd));
    // The card view could be showing a protected category, so locking goes back to the category
    // list.
    if (InCardView(hwnd)) ShowCategoryView(hwnd);
  } else {
    NoteUnlocked(hwnd);
    // The title is passed as null because unlocking does not change which view is shown.
    SetNavTexts(nav, nullptr, ResString(IDS_NAV_UNLOCKED));
  }
  if (HWND bar = MenuBarOf(hwnd)) MenuBarSetButtonImage(bar, CMD_LOCK, locked ? 1 : 0);
  // NavBarCustomDraw takes the lock state as an argument, so the bar has to be drawn again when it
  // changes.
  InvalidateRect(nav, nullptr, TRUE);
}


void OnExitMessage(HWND hwnd) {
  AppContext& context = ContextOf(hwnd);
  // Leaving from the document list clears the file in the settings; leaving from an open wallet
  // keeps it there.
  if (InDocumentListMode(hwnd))
    SetSettingsFile(&context.settings, nullptr);
  else
    context.wallet.Close();
  SaveSettings(&context.settings);
  DestroyWindow(hwnd);
}

// The window-close message: lets an open card window store its card first.
void OnCloseRequest(HWND hwnd) {
  // Stopped first, so the timer does not fire while the window is closing.
  StopActivityTimer(hwnd);
  AppContext& context = ContextOf(hwnd);
  // Set before the card window is told to apply, so code that runs during that call can see that
  // the program is closing. With a card window open, MSG_EXIT is not posted here.
  context.shell.closing = 1;
  if (HWND card = CardWindow(context.shell))
    SendMessageW(card, PSM_APPLY, 0, 0);
  else
    PostMessageW(hwnd, MSG_EXIT, 0, 0);
}

void OnDestroy(HWND hwnd) {
  // Both CMD_EXIT and MSG_EXIT end in DestroyWindow, so clean-up needed on either way out belongs
  // here.
  LeaveDocumentList(hwnd);
  AppContext& context = ContextOf(hwnd);
  DestroyCardWindow(context.cards);
  // The shell keeps its own handle to the card window, which would otherwise name a destroyed
  // window.
  context.shell.cardWindow = nullptr;
  ClearClipboardCard(hwnd);  // no card outlives the program on the clipboard
  ClearCopiedValue();        // nor a value copied from the viewer
  StopActivityTimer(hwnd);
  PostQuitMessage(0);
}

void OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The shell helper sees deactivation as well; the rest is only for a window becoming active.
  if (MainWindowState* state = StateOf(hwnd)) ShellHandleActivate(hwnd, wParam, lParam, &state->activate);
  if (LOWORD(wParam) == WA_INACTIVE) return;
  // The card window, while it is on the screen, stays in front of the main window.
  CardContext& cards = ContextOf(hwnd).cards;
  if (CardWindowShown(cards)) {
    BringCardWindowForward(cards);
  } else if (HWND bar = MenuBarOf(hwnd)) {
    ShowWindow(bar, SW_SHOWNA);
  }
}

void OnHelp() { LaunchProgram(L"PegHelp.exe", L"safebindermax.htm"); }

bool OnNcCreate(HWND hwnd, const CREATESTRUCTW* create) {
  auto* context = static_cast<AppContext*>(create->lpCreateParams);
  // False makes WM_NCCREATE fail, and with it CreateWindowExW, so no window exists without its
  // state.
  if (!context) return false;
  std::unique_ptr<MainWindowState> made(new (std::nothrow) MainWindowState);
  if (!made) return false;
  made->context = context;
  InitShellActivateInfo(&made->activate);
  // From here the window slot owns the state, until OnNcDestroy takes it back. The context is only
  // pointed to and must outlive the window.
  AdoptWindowState(hwnd, GWLP_USERDATA, std::move(made));
  // Set this early so that code running during the later creation messages already finds the main
  // window.
  context->shell.mainWindow = hwnd;
  SetWalletNotifyWindow(*context, hwnd);
  return true;
}

void OnNcDestroy(HWND hwnd) {
  std::unique_ptr<MainWindowState> state = TakeWindowState<MainWindowState>(hwnd, GWLP_USERDATA);
  // There is no state when OnNcCreate refused the window, and then nothing was registered that
  // needs undoing.
  if (!state) return;
  AppContext& context = *state->context;
  // The context is cleared only if it still names this window, so a newer main window would keep
  // its place.
  if (context.shell.mainWindow == hwnd) {
    context.shell.mainWindow = nullptr;
    SetShortageMessageOwner(nullptr);
  }
  SetWalletNotifyWindow(context, nullptr);
}

bool OnCreate(HWND hwnd) {
  NoteActivity();
  StartActivityTimer(hwnd);
  return true;
}

// Over the finished window: start-up has chosen the document list or the
// wallet by the time the posted message arrives, and it is painted first.
void ShowFirstRunMessages(HWND hwnd) {
  // "Tap New to create your first wallet" makes no sense over a wallet
  // already open (the installer's sample): the welcome waits for a start
  // on the document list.
  if (ContextOf(hwnd).wallet.IsOpen()) return;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ShellRefreshChrome();
  const UINT texts[] = {IDS_FIRST_RUN_1, IDS_FIRST_RUN_2, IDS_FIRST_RUN_3, IDS_FIRST_RUN_4, IDS_FIRST_RUN_5};
  for (UINT text : texts) ResMessageBox(hwnd, text, IDS_CAPTION_WELCOME, MB_OK);
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      if (!OnNcCreate(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam))) return FALSE;
      // Goes on to DefWindowProcW, which stores the window's title during this message.
      break;
    case WM_CREATE:
      return OnCreate(hwnd) ? 0 : -1;
    case WM_SIZE:
      OnSize(hwnd);
      return 0;
    case WM_PAINT:
      OnPaint(hwnd);
      return 0;
    case WM_COMMAND:
      // LOWORD drops the notification code and leaves the id. Unknown ids are ignored, since the
      // result is not looked at.
      HandleCommand(hwnd, LOWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(hwnd, reinterpret_cast<NMHDR*>(lParam));
    case WM_ACTIVATE:
      OnActivate(hwnd, wParam, lParam);
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == kSettingChangeInputPanel)
        if (MainWindowState* state = StateOf(hwnd))
          ShellHandleSettingChange(hwnd, static_cast<WPARAM>(-1), 0, &state->activate);
      return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(hwnd, reinterpret_cast<HMENU>(wParam));
      return 0;
    case WM_HELP:
      OnHelp();
      return TRUE;
    case WM_CLOSE:
      OnCloseRequest(hwnd);
      return 0;
    case WM_DESTROY:
      OnDestroy(hwnd);
      return 0;
    case WM_NCDESTROY:
      OnNcDestroy(hwnd);
      break;
    case MSG_CATEGORY_MENU:
      ShowCategoryMenu(hwnd);
      return 0;
    case MSG_OPEN_CARD:
      // The sender packs the card id in wParam and its tree item in lParam; MSG_TOGGLE_CATEGORY
      // does the same for a category.
      OnOpenCard(hwnd, static_cast<uint32_t>(wParam), reinterpret_cast<HTREEITEM>(lParam));
      return 0;
    case MSG_TOGGLE_CATEGORY:
      OnToggleCategory(hwnd, static_cast<uint32_t>(wParam), reinterpret_cast<HTREEITEM>(lParam));
      return 0;
    case MSG_WALLET_OPENED:
      OnWalletOpened(hwnd);
      return 0;
    case MSG_OPEN_DOCUMENT:
      OnOpenDocument(hwnd);
      return 0;
    case MSG_LOCK_STATE:
      OnLockState(hwnd, wParam != 0);
      return 0;
    case MSG_CARD_DONE:
      OnCardWindowDone(hwnd, wParam);
      return 0;
    case MSG_EXIT:
      OnExitMessage(hwnd);
      return 0;
    case MSG_FIRST_RUN:
      ShowFirstRunMessages(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CreateViews(HWND hwnd) {
  HWND tree = CreateCategoryTree(hwnd);
  HWND list = CreateCardList(hwnd);
  SetViewFonts(tree, list);
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, AppContext* context) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, 0x353F};
  InitCommonControlsEx(&icc);

  WNDCLASSW wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kMainWindowClass;
  // A class left registered by an earlier call is accepted; any other failure ends the start.
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;

  // The device's default place for a top-level window: the visible desktop,
  // less the menu-bar strip while the input panel is down.
  RECT desk = VisibleDesktopRect();
  int width = desk.right - desk.left;
  int height = desk.bottom - desk.top;
  if (!InputPanelShown()) height -= kMenuBarStrip;
  HWND hwnd = CreateWindowExW(0, kMainWindowClass, ResString(IDS_TITLE), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                              desk.left, desk.top, width, height, nullptr, nullptr, instance, context);
  if (!hwnd) return nullptr;
  SetShortageMessageOwner(hwnd);
  ShellShowOkButton(hwnd, true);
  HWND nav = CreateNavBar(hwnd);
  if (nav) SetNavTexts(nav, ResString(IDS_NAV_CATEGORIES), L"");
  CreateViews(hwnd);
  // The size messages sent during creation came before the children existed, so they are laid out
  // once here.
  OnSize(hwnd);
  // Messages handled during the set-up could have destroyed the window; the caller then gets null
  // and not a dead handle.
  if (!IsWindow(hwnd)) return nullptr;
  // Decided now: opening the first wallet saves the settings before the
  // messages show.
  if (SettingsSaveCounter(context->settings) == 0) PostMessageW(hwnd, MSG_FIRST_RUN, 0, 0);
  CreateMainMenuBar(hwnd);
  SetFocus(CategoryTreeOf(hwnd));
  return hwnd;
}

}  // namespace sb
