#include "app/startup.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/auto_lock.h"
#include "app/beam_commands.h"
#include "app/card_handoff.h"
#include "app/main_window.h"
#include "app/open_wallet.h"
#include "app/search_and_options.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "platform/message_box.h"
#include "platform/phone.h"
#include "res/resource.h"
#include "store_win32/export.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {

namespace {

void CopyText(wchar_t* out, size_t capacity, const wchar_t* text) {
  wcsncpy(out, text, capacity - 1);
  out[capacity - 1] = L'\0';
}

bool ExitWhenShownRequested() {
  const wchar_t* v = _wgetenv(L"SAFEBINDER_EXIT_WHEN_SHOWN");
  return v && *v && wcscmp(v, L"0") != 0;
}

}  // namespace

// The phone is an optional system library: it is looked for in the program's
// folder, the system folders and folders added on purpose, never in the
// current folder, where any file of that name could be planted.
void BindPhoneLibrary(AppState* app) {
  app->phoneLibrary = LoadLibraryExW(kPhoneLibraryName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (app->phoneLibrary) app->dialEntry = ModuleFunction<PhoneMakeCallFn>(app->phoneLibrary, kPhoneMakeCallName);
}

void ReleasePhoneLibrary(AppState* app) {
  app->dialEntry = nullptr;
  if (app->phoneLibrary) FreeLibrary(app->phoneLibrary);
  app->phoneLibrary = nullptr;
}

bool HandOverToRunningCopy() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
  // Never released: it ends with the process.
  if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) return false;
  HWND running = FindWindowW(kMainWindowClass, nullptr);
  if (!running) return false;
  SetFocus(running);
  // The low bit also brings the window's owned pop-ups (an open card window)
  // forward on the device.
  SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(running) | 1));
  SetForegroundWindow(running);
  return true;
}

int RunMessageLoop(const AppState& app) {
  MSG msg = {};
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    NoteInputActivity(msg);
    HWND card = CardWindow(app);
    if (card && IsWindowVisible(card) && PropSheet_GetCurrentPageHwnd(card) &&
        PropSheet_IsDialogMessage(card, &msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int RunSafebinderMax(HINSTANCE instance, const wchar_t* commandLine) {
  if (HandOverToRunningCopy()) return 0;
  // The run's state, lent to the main window for its life; it goes after the
  // message loop, with the settings saved.
  std::unique_ptr<AppContext> context(new (std::nothrow) AppContext);
  if (!context) return 0;
  AppState& app = context->shell;
  app.programInstance = instance;

  if (!BindResourceLibrary()) {
    DeviceMessageBox(nullptr, kNoResourceLibraryText, kNoResourceLibraryCaption, MB_ICONERROR);
    return 0;
  }
  CopyText(app.tipNewCategory, kToolTipChars, ResString(IDS_TIP_NEW_CATEGORY));
  CopyText(app.tipNewCard, kToolTipChars, ResString(IDS_TIP_NEW_CARD));
  ReadSettings(&context->settings);
  app.hyperlinks = ReadHyperlinksSetting();
  app.copiedValueSeconds = ReadCopiedValueSeconds();
  BindPhoneLibrary(&app);

  ShellExtensions parts;
  AddCardWindowExtensions(&parts);
  AddBeaming(&parts);
  AddSearchAndOptions(&parts);
  context->extensions = parts;
  InstallCardWindowHost(*context);

  app.exitWhenShown = ExitWhenShownRequested();
  HWND main = CreateMainWindow(instance, context.get());
  if (!main) {
    ReleasePhoneLibrary(&app);
    ReleaseResourceLibrary();
    return 0;
  }

  std::wstring named = commandLine ? commandLine : L"";
  // A launcher quotes a path with spaces; quotes cannot be part of a file
  // name, so one enclosing pair is dropped and the rest is taken unchanged.
  if (named.size() >= 2 && named.front() == L'"' && named.back() == L'"') named = named.substr(1, named.size() - 2);
  const wchar_t* path = !named.empty() ? named.c_str() : context->settings.file;
  OpenWallet(main, path, L"");

  int code = RunMessageLoop(app);
  SaveSettings(&context->settings);
  ReleasePhoneLibrary(&app);
  ReleaseImageLists();
  ReleaseResourceLibrary();
  return code;
}

}  // namespace sb
