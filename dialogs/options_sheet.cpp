/*
 * Runs a modeless property sheet as if it were modal, reshaped for a full-screen device.
 * OptionsSheet picks the pages and gives each a PageContext, the sheet callback restyles the
 * window while it is created, and RunSheet subclasses it and pumps messages until it closes.
 * LayoutSheet does the placing: from the callback, after a resize, and from a message posted when
 * a page becomes active. The helpers at the end serve the page procedures, which reach the
 * caller's copies and environment through the context pointer that InitPageContext must store
 * first.
 */
#include "dialogs/options_sheet.h"

#include <commctrl.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "dialogs/options_ids.h"
#include "dialogs/options_pages.h"
#include "platform/device_screen.h"
#include "platform/dialog_scroll.h"
#include "platform/dialog_tag.h"
#include "platform/input_panel.h"
#include "platform/launcher.h"
#include "platform/shell.h"
#include "res/resource.h"
#include "ui/activity.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {

namespace {

constexpr int kStripHeight = 20;      // the title strip under the title bar
constexpr int kStripFont = 7;         // as the dialogs' title lines
constexpr int kLinkFont = 15;
constexpr int kWideScreen = 320;      // the About and Web pages' wide templates from here
constexpr int kApplyButton = 0x3021;  // the sheet's own Apply button
// A COLORREF is 0x00BBGGRR, so this is blue 0x99 with no green or red: dark blue, not dark red.
constexpr COLORREF kStripTextColour = 0x990000;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr wchar_t kTitlePrefix[] = L"Safebinder Max: ";
// Taken from the WM_APP range because the property sheet's own messages lie in the WM_USER range.
constexpr UINT kRelayout = WM_APP + 0x51;  // posted by a page that became active

// The sheet's title strip: its first direct child of class "static".
HWND TitleStripOf(HWND sheet) {
  // Children come in z-order from the top, and ShapeSheet puts the strip at HWND_TOP, so the strip
  // is met before any static control further down. The comparison ignores case because the system
  // registers the class as "Static".
  for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    if (lstrcmpiW(cls, L"static") == 0) return child;
  }
  return nullptr;
}

// Strip across the top, tabs along the bottom, the page between them.
void LayoutSheet(HWND sheet) {
  RECT client = {};
  GetClientRect(sheet, &client);
  if (HWND strip = TitleStripOf(sheet)) {
    SetWindowPos(strip, HWND_TOP, 0, 0, client.right, kStripHeight, SWP_NOACTIVATE);
  }
  HWND tab = PropSheet_GetTabControl(sheet);
  // The strip is already placed by now; without a tab control or a current page the rest is left
  // until the next layout.
  if (!tab) return;
  SetWindowPos(tab, nullptr, 0, kStripHeight, client.right, client.bottom - kStripHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  if (!page) return;
  RECT rc = {};
  GetClientRect(tab, &rc);
  // Shrinks the tab control's client area to the part beside the tabs. The result is still in the
  // tab's coordinates, while the page is placed in the sheet's, so it is mapped next: with the tab
  // 20 pixels down, a y of 4 becomes 24.
  TabCtrl_AdjustRect(tab, FALSE, &rc);
  MapWindowPoints(tab, sheet, reinterpret_cast<POINT*>(&rc), 2);
  PlaceScrollingPage(page, rc);
}

// The device's look: full screen with the OK button and an empty menu bar,
// the title strip, one row of tabs at the bottom, none of the desktop buttons.
void ShapeSheet(HWND sheet) {
  SetWindowTextW(sheet, ResString(IDS_TITLE));
  ShellInitDialog(sheet, kShellFullScreenDialog);
  ShellSetTitle(sheet, ResString(IDS_TITLE));
  for (int id : {IDOK, IDCANCEL, kApplyButton, IDHELP}) {
    // Hidden, not destroyed, so the buttons still exist for the sheet's own code. A button the
    // sheet does not have is passed over.
    if (HWND b = GetDlgItem(sheet, id)) ShowWindow(b, SW_HIDE);
  }
  // The width of 10 is provisional: LayoutSheet stretches the strip at the end of this function.
  // As a child window it goes when the sheet is destroyed.
  HWND strip = CreateWindowExW(0, L"static", L"", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 10,
                               kStripHeight, sheet, nullptr, nullptr, nullptr);
  if (strip) {
    if (HFONT font = GetAppFont(kStripFont)) SendMessageW(strip, WM_SETFONT, (WPARAM)font, FALSE);
    SetWindowPos(strip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (HWND tab = PropSheet_GetTabControl(sheet)) {
    LONG_PTR style = GetWindowLongPtrW(tab, GWL_STYLE);
    SetWindowLongPtrW(tab, GWL_STYLE, (style | TCS_BOTTOM) & ~static_cast<LONG_PTR>(TCS_MULTILINE));
    // SWP_FRAMECHANGED makes the control take up the style bits just written; size, place and
    // z-order stay as they are.
    SetWindowPos(tab, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  LayoutSheet(sheet);
}

// PSCB_INITIALIZED arrives inside PropertySheetW, before RunSheet has installed the subclass, so
// ShapeSheet calls LayoutSheet directly instead of relying on a message.
int CALLBACK SheetCallback(HWND sheet, UINT msg, LPARAM) {
  if (msg == PSCB_INITIALIZED) ShapeSheet(sheet);
  return 0;
}

// The sheet's own messages: the title strip on white in dark blue, the
// layout after a size change or a page change, and the device shell's
// activation and input-panel handling (`ref` is the sheet's ShellActivateInfo).
LRESULT CALLBACK SheetSubclass(HWND sheet, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
  ShellActivateInfo* shell = reinterpret_cast<ShellActivateInfo*>(ref);
  switch (msg) {
    case WM_CTLCOLORSTATIC:
      if ((HWND)lParam == TitleStripOf(sheet)) {
        HDC dc = (HDC)wParam;
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, ColourDisplayFlag() ? kStripTextColour : GetSysColor(COLOR_WINDOWTEXT));
        return (LRESULT)GetStockObject(WHITE_BRUSH);
      }
      break;
    case WM_SIZE: {
      // The sheet handles the new size first, so that the layout made here is the one that stays.
      const LRESULT r = DefSubclassProc(sheet, msg, wParam, lParam);
      LayoutSheet(sheet);
      return r;
    }
    case kRelayout:
      LayoutSheet(sheet);
      return 0;
    case WM_ACTIVATE:
      ShellHandleActivate(sheet, wParam, lParam, shell);
      break;
    case WM_SETTINGCHANGE:
      if (ShellHandleSettingChange(sheet, wParam, lParam, shell)) return 0;
      break;
  }
  return DefSubclassProc(sheet, msg, wParam, lParam);
}

// A page with a single template repeats its id in both template fields, so the choice by screen
// width needs no special case.
struct PageEntry {
  UINT templateId;
  UINT wideTemplateId;
  UINT titleId;
  DLGPROC proc;
};

// Indexed by OptionsPage, so the order must match that enum. About and Web must also stay last,
// because the short sheet is built as the run from About to the end.
const PageEntry kPages[] = {
    {IDD_OPTIONS_SECURITY, IDD_OPTIONS_SECURITY, IDS_PAGE_SECURITY, options::SecurityPageProc},
    {IDD_OPTIONS_DISPLAY, IDD_OPTIONS_DISPLAY, IDS_PAGE_DISPLAY, options::DisplayPageProc},
    {IDD_OPTIONS_CUSTOM_FORMS, IDD_OPTIONS_CUSTOM_FORMS, IDS_PAGE_CUSTOM_FORMS, options::FormsPageProc},
    {IDD_OPTIONS_ABOUT, IDD_OPTIONS_ABOUT_WIDE, IDS_PAGE_ABOUT, options::AboutPageProc},
    {IDD_OPTIONS_WEB, IDD_OPTIONS_WEB_WIDE, IDS_PAGE_WEB, options::WebPageProc},
};

// Until the sheet closes: the sheet's dialog keys, everything else as usual.
void RunSheet(HWND owner, HWND sheet, UINT firstTemplate) {
  TagDialogTemplate(sheet, firstTemplate);
  ShellActivateInfo shell;
  InitShellActivateInfo(&shell);
  // The subclass holds a pointer to the local `shell`, so it must be removed before this function
  // returns.
  SetWindowSubclass(sheet, SheetSubclass, 1, (DWORD_PTR)&shell);
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(sheet, SW_SHOW);
  MSG msg;
  bool quit = false;
  WPARAM quitCode = 0;
  // A modeless sheet does not destroy itself on OK or Cancel: its current page becomes null, which
  // ends the loop, and the window is destroyed below.
  while (PropSheet_GetCurrentPageHwnd(sheet)) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (!PropSheet_IsDialogMessage(sheet, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Enabled before the sheet is destroyed; otherwise the system would find the owner disabled and
  // could activate another program's window. An owner that was disabled beforehand stays so.
  if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
  RemoveWindowSubclass(sheet, SheetSubclass, 1);
  DestroyWindow(sheet);
  if (owner) SetActiveWindow(owner);
  // The quit message was taken from the queue here, so it is posted again with its exit code for
  // the outer message loop.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace

void OptionsSheet(HWND owner, int firstPage, OptionsCopies* copies, bool locked, const OptionsEnvironment& env) {
  if (!copies || !ResourceInstance()) return;
  const bool aboutOnly = locked || firstPage == OPTIONS_ABOUT;
  // Locked with firstPage 1 gives 3 (About); unlocked, 2 stays 2 and 7 becomes 0.
  const int first = aboutOnly ? OPTIONS_ABOUT : (firstPage >= 0 && firstPage <= OPTIONS_WEB ? firstPage : 0);
  const bool wide = DeviceScreenWidth() >= kWideScreen;

  std::vector<options::PageContext> contexts;
  std::vector<PROPSHEETPAGEW> pages;
  contexts.reserve(5);
  for (int i = aboutOnly ? OPTIONS_ABOUT : 0; i <= OPTIONS_WEB; ++i) {
    const PageEntry& page = kPages[i];
    contexts.push_back(options::PageContext{copies, &env, page.titleId});
    PROPSHEETPAGEW p = {};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_USETITLE;
    p.hInstance = ResourceInstance();
    p.pszTemplate = MAKEINTRESOURCEW(wide ? page.wideTemplateId : page.templateId);
    p.pszTitle = ResString(page.titleId);
    p.pfnDlgProc = page.proc;
    pages.push_back(p);
  }
  // Set only after both vectors are full, since growth during the loop could move the contexts.
  // They stay alive because RunSheet returns only after the sheet is gone.
  for (size_t i = 0; i < pages.size(); ++i) pages[i].lParam = (LPARAM)&contexts[i];

  PROPSHEETHEADERW h = {};
  h.dwSize = sizeof h;
  // PSH_MODELESS makes PropertySheetW return the window at once, which RunSheet needs for its own
  // loop; PSH_PROPSHEETPAGE makes it read the pages from ppsp.
  h.dwFlags = PSH_MODELESS | PSH_USECALLBACK | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  h.hwndParent = owner;
  h.hInstance = ResourceInstance();
  h.pszCaption = ResString(IDS_TITLE);
  h.nPages = static_cast<UINT>(pages.size());
  // An index into the pages added, not an OptionsPage: the short sheet starts at 3 - 3 = 0, the
  // full one at `first` itself.
  h.nStartPage = static_cast<UINT>(first - (aboutOnly ? OPTIONS_ABOUT : 0));
  h.ppsp = pages.data();
  h.pfnCallback = SheetCallback;
  HWND sheet = (HWND)PropertySheetW(&h);
  if (!sheet || sheet == (HWND)-1) return;
  RunSheet(owner, sheet, wide ? kPages[first].wideTemplateId : kPages[first].templateId);
}

// ---- What every page shares -----------------------------------------------------

namespace options {

// A property page's WM_INITDIALOG brings its PROPSHEETPAGE, not the context, so the context is
// read from that structure's lParam. Null is stored and returned when there is none, and the page
// then skips its set-up.
PageContext* InitPageContext(HWND page, LPARAM lParam) {
  const PROPSHEETPAGEW* p = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  PageContext* ctx = p ? reinterpret_cast<PageContext*>(p->lParam) : nullptr;
  SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)ctx);
  return ctx;
}

PageContext* PageContextOf(HWND page) { return reinterpret_cast<PageContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

INT_PTR PageResult(HWND page, LONG_PTR result) {
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
  return TRUE;
}

void OnPageActive(HWND page, bool lowerInputPanel) {
  HWND sheet = GetParent(page);
  PageContext* ctx = PageContextOf(page);
  if (HWND strip = TitleStripOf(sheet)) {
    std::wstring title = kTitlePrefix;
    if (ctx) title += ResString(ctx->titleId);
    SetWindowTextW(strip, title.c_str());
  }
  if (lowerInputPanel) ShowInputPanel(false);
  // Placed once the change is done: the sheet shows each page where its
  // templates would, not where the device screen has room.
  PostMessageW(sheet, kRelayout, 0, 0);
}

void InitWebLink(HWND page) {
  HWND link = GetDlgItem(page, IDC_OPT_WEB_LINK);
  if (!link) return;
  if (HFONT font = GetAppFont(kLinkFont)) SendMessageW(link, WM_SETFONT, (WPARAM)font, FALSE);
  PageContext* ctx = PageContextOf(page);
  // A link that leads nowhere is not shown at all.
  if (!ctx || ctx->env->webAddress.empty()) {
    ShowWindow(link, SW_HIDE);
    return;
  }
  SetWindowTextW(link, ctx->env->webAddress.c_str());
}

void OpenWebLink(HWND page) {
  PageContext* ctx = PageContextOf(page);
  if (!ctx || ctx->env->webAddress.empty()) return;  // no address is built in
  LaunchProgram(L"iexplore.exe", ctx->env->webAddress.c_str());
}

INT_PTR WebLinkColour(HWND page, WPARAM wParam, LPARAM lParam) {
  if (GetDlgCtrlID((HWND)lParam) != IDC_OPT_WEB_LINK) return 0;
  PageContext* ctx = PageContextOf(page);
  HDC dc = (HDC)wParam;
  SetBkMode(dc, TRANSPARENT);
  const bool live = ctx && !ctx->env->webAddress.empty();
  // Three cases: blue for an address on a colour display, the normal text colour for an address
  // without colour, grey for no address.
  SetTextColor(dc, live && ColourDisplayFlag() ? kLinkColour : GetSysColor(live ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  return (INT_PTR)GetSysColorBrush(COLOR_WINDOW);
}

INT_PTR LinkPageMessage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NOTIFY:
      // Notifications that come before InitPageContext has stored a context are left unanswered.
      if (!PageContextOf(page)) return FALSE;
      NoteActivity();
      if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        OnPageActive(page, true);
        // 0 accepts the activation; another value would send the sheet to a different page.
        return PageResult(page, 0);
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_OPT_WEB_LINK && HIWORD(wParam) == STN_CLICKED) OpenWebLink(page);
      return FALSE;
    case WM_CTLCOLORSTATIC:
      return WebLinkColour(page, wParam, lParam);
  }
  return FALSE;
}

}  // namespace options
}  // namespace sb
