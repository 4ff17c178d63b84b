/*
 * Answers two questions from the shell's state, checking the stored card window handle with
 * IsWindow.
 */
#include "app/app_state.h"

namespace sb {

bool DialingAvailable(const AppState& app) { return app.phoneLibrary && app.dialEntry; }

HWND CardWindow(const AppState& app) {
  return app.cardWindow && IsWindow(app.cardWindow) ? app.cardWindow : nullptr;
}

}  // namespace sb
