// The Win32 clipboard for clip, as Unicode text. The copy is marked for
// clipboard monitors and the clipboard history to leave it out, since it is
// a secret that is meant to go away.
#include <windows.h>

#include <string>

#include "cli/platform.h"
#include "cli/text.h"
#include "platform/owners.h"
#include "platform/wide.h"

namespace sb {
namespace cli {
namespace {

volatile LONG gInterrupted = 0;

BOOL WINAPI NoteInterrupt(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
    InterlockedExchange(&gInterrupted, 1);
    return TRUE;
  }
  return FALSE;
}

// A script may run clip right after another program copied: wait up to
// about 400 ms for it to let go.
constexpr int kClipboardAttempts = 20;

// A moveable block of `bytes`; freed unless the clipboard takes it.
class GlobalBlock {
 public:
  explicit GlobalBlock(size_t bytes) : h_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
  ~GlobalBlock() {
    if (h_ != nullptr) GlobalFree(h_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  HGLOBAL get() const { return h_; }
  void Release() { h_ = nullptr; }

 private:
  HGLOBAL h_;
};

void MarkPrivate() {
  for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory"}) {
    const UINT format = RegisterClipboardFormatW(name);
    GlobalBlock zero(sizeof(DWORD));
    if (format == 0 || zero.get() == nullptr) continue;
    if (void* p = GlobalLock(zero.get())) {
      *static_cast<DWORD*>(p) = 0;
      GlobalUnlock(zero.get());
      if (SetClipboardData(format, zero.get()) != nullptr) zero.Release();
    }
  }
}

}  // namespace

bool HostClipboardPut(const SecureBytes& text, std::string* error) {
  std::u16string wide;
  Utf8ToUtf16(std::string(text.begin(), text.end()), &wide);
  GlobalBlock block((wide.size() + 1) * sizeof(char16_t));
  ClipboardOpen open(nullptr, kClipboardAttempts);
  if (!open.ok() || block.get() == nullptr) {
    WipeMemory(&wide[0], wide.size() * sizeof(char16_t));
    *error = "cannot open the clipboard";
    return false;
  }
  void* p = GlobalLock(block.get());
  if (p != nullptr) {
    memcpy(p, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block.get());
  }
  WipeMemory(&wide[0], wide.size() * sizeof(char16_t));
  if (p == nullptr || !EmptyClipboard() || SetClipboardData(CF_UNICODETEXT, block.get()) == nullptr) {
    *error = "cannot put the value on the clipboard";
    return false;
  }
  block.Release();
  MarkPrivate();
  return true;
}

bool HostClipboardGet(SecureBytes* text) {
  ClipboardOpen open(nullptr, kClipboardAttempts);
  if (!open.ok()) return false;
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  if (h == nullptr) return false;
  const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h));
  if (p == nullptr) return false;
  std::string utf8 = Utf16ToUtf8(std::u16string(U(p)));
  GlobalUnlock(h);
  text->assign(utf8.begin(), utf8.end());
  WipeMemory(&utf8[0], utf8.size());
  return true;
}

bool HostClipboardClear(std::string* error) {
  ClipboardOpen open(nullptr, kClipboardAttempts);
  if (!open.ok() || !EmptyClipboard()) {
    *error = "cannot clear the clipboard";
    return false;
  }
  return true;
}

void HostCatchInterrupts(bool on) {
  if (on) InterlockedExchange(&gInterrupted, 0);
  SetConsoleCtrlHandler(NoteInterrupt, on ? TRUE : FALSE);
}

bool HostWaitOrInterrupt(int ms) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (gInterrupted == 0 && GetTickCount64() < end) Sleep(20);
  return gInterrupted != 0;
}

}  // namespace cli
}  // namespace sb
