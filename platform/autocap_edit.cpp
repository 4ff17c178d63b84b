/*
 * Turns a typed lower-case letter into a capital by rewriting WM_CHAR before the edit control
 * handles it. SetAutoCapitals stores the switches in a window property and hooks AutoCapProc once;
 * a typed character then reads the property afresh, and AutoCapitalHere decides from the text
 * before the caret. The property is both the switch store and the mark that the subclass is
 * installed, so the two must stay in step.
 */
#include "platform/autocap_edit.h"

#include <commctrl.h>

#include <string>

namespace sb {

namespace {

constexpr UINT_PTR kSubclassId = 0x41434150;  // "ACAP"
// The switches live in a window property (present: the subclass is in place).
constexpr wchar_t kSwitchesProp[] = L"SafebinderMax.AutoCapitals";
// Keeps the stored value non-null even with no switch set, since GetPropW gives null for a missing
// property: AUTOCAP_EVERY_WORD is stored as 0x102, AUTOCAP_NONE as 0x100.
constexpr uintptr_t kPropPresent = 0x100;

uint32_t SwitchesOf(HWND hwnd) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(GetPropW(hwnd, kSwitchesProp));
  return static_cast<uint32_t>(v & 0xFF);
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

LRESULT CALLBACK AutoCapProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  switch (msg) {
    case WM_CHAR: {
      const wchar_t typed = static_cast<wchar_t>(wParam);
      const uint32_t data = SwitchesOf(hwnd);
      if (data != AUTOCAP_NONE && IsCharLowerW(typed)) {
        DWORD start = 0;
        // Only the start of the selection matters, as the typed character replaces whatever is
        // selected.
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        const int length = GetWindowTextLengthW(hwnd);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(hwnd, &text[0], length + 1);
        if (AutoCapitalHere(text.c_str(), static_cast<int>(start), typed, data)) {
          wchar_t upper[2] = {typed, 0};
          CharUpperW(upper);
          wParam = upper[0];
        }
      }
      break;
    }
    case WM_NCDESTROY:
      RemovePropW(hwnd, kSwitchesProp);
      RemoveWindowSubclass(hwnd, &AutoCapProc, id);
      break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace

bool AutoCapitalHere(const wchar_t* text, int caret, wchar_t typed, uint32_t switches) {
  if (!IsCharLowerW(typed) || caret < 0) return false;
  bool onlySpacesBefore = true;
  for (int i = 0; i < caret && text[i]; ++i)
    if (!IsSpace(text[i])) onlySpacesBefore = false;
  if ((switches & AUTOCAP_FIRST_LETTER) && onlySpacesBefore) return true;
  if (switches & AUTOCAP_EVERY_WORD) {
    if (caret == 0) return true;
    int len = 0;
    while (len < caret && text[len]) ++len;
    // With the text "new " and the caret at 4, len reaches 4 and the character at 3 is a space, so
    // the answer is true; a caret past the end of the text gives false.
    return len == caret && IsSpace(text[caret - 1]);
  }
  return false;
}

bool SetAutoCapitals(HWND edit, uint32_t switches) {
  wchar_t cls[16] = {};
  if (!edit || GetWindowThreadProcessId(edit, nullptr) != GetCurrentThreadId() ||
      !GetClassNameW(edit, cls, 16) || lstrcmpiW(cls, L"Edit") != 0)
    return false;
  const bool installed = GetPropW(edit, kSwitchesProp) != nullptr;
  // Set before the subclass so that AutoCapProc finds its switches from the first message; removed
  // again below if subclassing fails.
  if (!SetPropW(edit, kSwitchesProp, reinterpret_cast<HANDLE>(kPropPresent | (switches & 0xFF)))) return false;
  if (installed) return true;
  if (SetWindowSubclass(edit, &AutoCapProc, kSubclassId, 0)) return true;
  RemovePropW(edit, kSwitchesProp);
  return false;
}

uint32_t AutoCapitalsOf(HWND edit) { return edit ? SwitchesOf(edit) : AUTOCAP_NONE; }

}  // namespace sb
