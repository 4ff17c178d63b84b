/*
 * Places one text on the clipboard and later removes it if nothing has replaced it. Copy fills a
 * global memory block, hands it to the clipboard with the privacy marks, then records the sequence
 * number and may start a timer. The timer and direct callers both end in Clear, which compares
 * that number with the current one before emptying.
 */
#include "cards/value_clipboard.h"

#include <cstring>
#include <cwchar>

#include "platform/owners.h"
#include "store_win32/clipboard.h"

namespace sb {
namespace {

void PutPrivacyMarks() {
  for (const wchar_t* name : {kExcludeFromMonitorFormat, kHistoryFormat, kCloudFormat}) {
    const UINT format = RegisterClipboardFormatW(name);
    HGLOBAL zero = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
    if (format == 0 || zero == nullptr) {
      if (zero) GlobalFree(zero);
      continue;
    }
    // Once SetClipboardData succeeds the system owns the block, so it is freed here only on
    // failure.
    if (SetClipboardData(format, zero) == nullptr) GlobalFree(zero);
  }
}

}  // namespace

bool CopiedValue::StartTimer(unsigned seconds) {
  if (!timerWindow_) {
    timerWindow_.reset(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    if (!timerWindow_) return false;
    // The timer callback is static and finds its object through this pointer.
    SetWindowLongPtrW(timerWindow_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  timing_ = SetTimer(timerWindow_.get(), 1, seconds * 1000u, &OnTimer) != 0;
  return timing_;
}

void CopiedValue::StopTimer() {
  if (timing_) KillTimer(timerWindow_.get(), 1);
  timing_ = false;
}

void CALLBACK CopiedValue::OnTimer(HWND window, UINT, UINT_PTR, DWORD) {
  if (auto* copied = reinterpret_cast<CopiedValue*>(GetWindowLongPtrW(window, GWLP_USERDATA))) copied->Clear();
}

bool CopiedValue::Copy(HWND owner, const wchar_t* text, unsigned seconds) {
  // The earlier copy's timer must not fire against the new one.
  StopTimer();
  pending_ = false;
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
  // Every change to the clipboard raises this number, the marks included, so it is read after
  // them. Taken earlier, it would no longer match in Clear and the value would stay.
  sequence_ = GetClipboardSequenceNumber();
  pending_ = true;
  if (seconds > 0) StartTimer(seconds);
  return true;
}

void CopiedValue::Clear() {
  StopTimer();
  if (!pending_) return;
  pending_ = false;
  // Only our own copy goes: what was copied since stays.
  if (GetClipboardSequenceNumber() != sequence_) return;
  ClipboardOpen clipboard;
  if (clipboard.ok()) EmptyClipboard();
}

}  // namespace sb
