#include "cards/value_clipboard.h"

#include <cstring>
#include <cwchar>

#include "platform/owners.h"
#include "store_win32/clipboard.h"

namespace sb {
namespace {

// The one copied value's state: its timer and the clipboard's sequence
// number right after the copy.
struct CopiedValue {
  UINT_PTR timer = 0;
  DWORD sequence = 0;
  bool pending = false;
};
CopiedValue g_copied;

void StopTimer() {
  if (g_copied.timer) KillTimer(nullptr, g_copied.timer);
  g_copied.timer = 0;
}

void CALLBACK OnClearTimer(HWND, UINT, UINT_PTR, DWORD) { ClearCopiedValue(); }

void PutPrivacyMarks() {
  for (const wchar_t* name : {kExcludeFromMonitorFormat, kHistoryFormat, kCloudFormat}) {
    const UINT format = RegisterClipboardFormatW(name);
    HGLOBAL zero = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
    if (format == 0 || zero == nullptr) {
      if (zero) GlobalFree(zero);
      continue;
    }
    if (SetClipboardData(format, zero) == nullptr) GlobalFree(zero);
  }
}

}  // namespace

bool CopyValueToClipboard(HWND owner, const wchar_t* text, unsigned seconds) {
  StopTimer();
  g_copied.pending = false;
  const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return false;
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, text, bytes);
    GlobalUnlock(block);
  } else {
    GlobalFree(block);
    return false;
  }
  bool ok = false;
  {
    ClipboardOpen clipboard(owner);
    if (!clipboard.ok()) {
      GlobalFree(block);
      return false;
    }
    ok = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!ok) GlobalFree(block);
    if (ok) PutPrivacyMarks();
  }
  if (!ok) return false;
  g_copied.sequence = GetClipboardSequenceNumber();
  g_copied.pending = true;
  if (seconds > 0) g_copied.timer = SetTimer(nullptr, 0, seconds * 1000u, &OnClearTimer);
  return true;
}

void ClearCopiedValue() {
  StopTimer();
  if (!g_copied.pending) return;
  g_copied.pending = false;
  // Only our own copy goes: what was copied since stays.
  if (GetClipboardSequenceNumber() != g_copied.sequence) return;
  ClipboardOpen clipboard;
  if (clipboard.ok()) EmptyClipboard();
}

bool CopiedValuePending() { return g_copied.pending; }

}  // namespace sb
