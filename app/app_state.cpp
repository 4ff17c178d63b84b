#include "app/app_state.h"

#include <cstdlib>

#include "app/resources.h"
#include "res/resource.h"

namespace sb {

namespace {
AppState g_app;
HWND g_cardWindow = nullptr;
}  // namespace

AppState& App() { return g_app; }

bool DialingAvailable() { return g_app.phoneLibrary && g_app.dialEntry; }

void SetCardWindow(HWND cardWindow) { g_cardWindow = cardWindow; }
HWND CardWindow() { return g_cardWindow && IsWindow(g_cardWindow) ? g_cardWindow : nullptr; }

void* AllocZeroed(size_t size) {
  if (size == 0) return nullptr;
  void* p = std::calloc(1, size);
  if (!p) ResMessageBox(g_app.mainWindow, IDS_ERR_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
  return p;
}

void FreeZeroed(void* p) { std::free(p); }

}  // namespace sb
