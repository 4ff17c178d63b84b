// The program from its entry point to its exit code: single instance,
// resource library, the run's context (app/app_context.h) with its settings
// and phone library, main window, the first wallet, the message loop and the
// way out. Threads: the user-interface thread.
#pragma once

#include <windows.h>

namespace sb {

struct AppContext;
struct AppState;

constexpr wchar_t kMutexName[] = L"SafebinderMax.Mtx";

int RunSafebinderMax(HINSTANCE instance, const wchar_t* commandLine);

// The message loop; returns the quit message's wParam. While the run's card
// window is shown, its current page sees each message first as a dialog
// message.
int RunMessageLoop(const AppState& app);

// Steps 1 of start-up: true when a running copy was found and brought
// forward (the caller then returns 0).
bool HandOverToRunningCopy();

// Step 6: binds "phone.dll" and its "PhoneMakeCall" if present (neither
// failure is reported; dialing is then unavailable); the release undoes it.
void BindPhoneLibrary(AppState* app);
void ReleasePhoneLibrary(AppState* app);

}  // namespace sb
