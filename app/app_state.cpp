/*
 * Holds the shell's single state record and the card window's handle behind accessor functions.
 */
#include "app/app_state.h"

namespace sb {

namespace {
AppState g_app;
HWND g_cardWindow = nullptr;
}  // namespace

AppState& App() { return g_app; }

bool DialingAvailable() { return g_app.phoneLibrary && g_app.dialEntry; }

void SetCardWindow(HWND cardWindow) { g_cardWindow = cardWindow; }
// A handle whose window has been destroyed reads as null.
HWND CardWindow() { return g_cardWindow && IsWindow(g_cardWindow) ? g_cardWindow : nullptr; }

}  // namespace sb
