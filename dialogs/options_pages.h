// Inside the options sheet: the page procedures and what every page shares,
// in a namespace of their own (the card window has pages of the same names).
// Each page gets a PageContext through its PROPSHEETPAGE's lParam; the
// context, the copies and the environment outlive the sheet.
#pragma once

#include <windows.h>

#include "dialogs/options_copies.h"

namespace sb {
namespace options {

struct PageContext {
  OptionsCopies* copies;
  const OptionsEnvironment* env;
  UINT titleId;  // the page's title string
};

INT_PTR CALLBACK SecurityPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DisplayPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FormsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WebPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// WM_INITDIALOG: keeps the context in the page and returns it.
PageContext* InitPageContext(HWND page, LPARAM lParam);
PageContext* PageContextOf(HWND page);

// PSN_SETACTIVE of every page: the title strip reads "Safebinder Max: " and
// the page's title, the page is placed over the sheet's client area, and
// every page but Security lowers the input panel.
void OnPageActive(HWND page, bool lowerInputPanel);

// Answers a notification: the value goes to DWLP_MSGRESULT; returns TRUE.
INT_PTR PageResult(HWND page, LONG_PTR result);

// The link of the About and Web pages (1057): font 15, link blue while there
// is an address; a tap starts the browser with it.
void InitWebLink(HWND page);
void OpenWebLink(HWND page);
// WM_CTLCOLORSTATIC of those pages; 0 when the control is not the link.
INT_PTR WebLinkColour(HWND page, WPARAM wParam, LPARAM lParam);
// Every message but WM_INITDIALOG of the two pages with the link: activity,
// PSN_SETACTIVE, the tap on the link and its colour.
INT_PTR LinkPageMessage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace options
}  // namespace sb
