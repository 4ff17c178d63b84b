#include "ui/resources.h"

#include <cstdarg>
#include <cwchar>

#include "platform/message_box.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "ui/owners.h"

namespace sb {

const wchar_t kNoResourceLibraryText[] =
    L"Unable to load Safebinder Max resource library (safebindermaxres.dll)\n\n"
    L"Please re-install Safebinder Max.";
const wchar_t kNoResourceLibraryCaption[] = L"Error";

namespace {

HINSTANCE g_resInst = nullptr;  // the bound library, ours or a test's
ModuleOwner g_ownedLibrary;     // set only when we loaded it

// String resources live in blocks of 16 counted strings, not terminated.
// LoadStringW with a zero length gives a pointer into the block; the texts
// in our library carry their terminating NUL inside the counted text, which
// is checked before the pointer is handed out (a text without one would run
// into the next string).
const wchar_t* LibraryString(UINT id) {
  if (!g_resInst) return L"";
  const wchar_t* text = nullptr;
  int len = LoadStringW(g_resInst, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (len <= 0 || !text) return L"";
  if (!wmemchr(text, L'\0', static_cast<size_t>(len))) return L"";
  return text;
}

const char16_t* LibraryTextProvider(uint32_t id) { return U(LibraryString(id)); }

}  // namespace

bool BindResourceLibrary() {
  if (g_resInst) return true;
  g_ownedLibrary.reset(LoadLibraryW(L"safebindermaxres"));
  if (!g_ownedLibrary) return false;
  g_resInst = g_ownedLibrary.get();
  SetResTextProvider(&LibraryTextProvider);
  return true;
}

void ReleaseResourceLibrary() {
  SetResTextProvider(nullptr);
  g_resInst = nullptr;
  g_ownedLibrary.reset();
}

HINSTANCE ResourceInstance() { return g_resInst; }

void SetResourceInstanceForTesting(HINSTANCE module) {
  ReleaseResourceLibrary();
  g_resInst = module;
  if (module) SetResTextProvider(&LibraryTextProvider);
}

const wchar_t* ResString(UINT id) { return LibraryString(id); }

int ResMessageBox(HWND owner, UINT textId, UINT captionId, UINT style) {
  return DeviceMessageBox(owner, ResString(textId), ResString(captionId), style);
}

int ResMessageBoxFormat(HWND owner, UINT textId, UINT captionId, UINT style, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, style);
  int n = _vsnwprintf(text, 1023, ResString(textId), args);
  va_end(args);
  if (n < 0) n = 1023;
  text[n] = L'\0';
  return DeviceMessageBox(owner, text, ResString(captionId), style);
}

INT_PTR ResDialog(UINT templateId, HWND owner, DLGPROC proc, LPARAM param) {
  if (!g_resInst) return -1;
  HRSRC found = FindResourceW(g_resInst, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));
  if (!found) return -1;
  HGLOBAL loaded = LoadResource(g_resInst, found);
  if (!loaded) return -1;
  auto* tmpl = static_cast<LPCDLGTEMPLATEW>(LockResource(loaded));
  if (!tmpl) return -1;
  return DialogBoxIndirectParamW(g_resInst, tmpl, owner, proc, param);
}

}  // namespace sb
