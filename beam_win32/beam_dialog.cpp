#include "beam_win32/beam_dialog.h"

#include <commctrl.h>

#include <cwchar>

#include "beam/events.h"
#include "beam_win32/beam_animation.h"
#include "beam_win32/beam_ids.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {
namespace {

constexpr COLORREF kTitleColour = 0x990000;
constexpr int kTitleFont = 7;
constexpr size_t kCodedFailureChars = 64;

// The frame timer that shows what the workers left in the host.
constexpr UINT_PTR kFrameTimer = 0x5B1;
constexpr UINT kFrameMs = 15;

struct DialogState {
  BeamRole* role = nullptr;
  WinBeamHost* host = nullptr;
  // The controls a transfer changes, and the lines' texts as shown: under
  // Wine finding a control by its number, and reading its text back, is a
  // trip to the server each time.
  HWND lines[2] = {};
  HWND bar = nullptr;
  std::wstring shown[2];
  uint32_t barStarts = 0;  // the content start the bar shows
  uint32_t barBytes = 0;
  BeamAnimation animation;
};

DialogState* State(HWND hwnd) { return reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

std::wstring Formatted(int stringId, long long value, bool unsignedLong) {
  wchar_t buf[256];
  if (unsignedLong)
    _snwprintf(buf, 255, ResString(stringId), static_cast<unsigned long>(value));
  else
    _snwprintf(buf, 255, ResString(stringId), static_cast<int>(value));
  buf[255] = 0;
  return buf;
}

// ---- Messages ---------------------------------------------------------------------

BOOL OnInitDialog(HWND hwnd, DialogState* s) {
  SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  s->host->Attach(hwnd, GetCurrentThreadId());
  if (HFONT font = GetAppFont(kTitleFont)) SendDlgItemMessageW(hwnd, IDC_BEAM_TITLE, WM_SETFONT, (WPARAM)font, FALSE);
  s->bar = GetDlgItem(hwnd, IDC_BEAM_PROGRESS);
  for (int i = 0; i < 2; ++i) {
    s->lines[i] = GetDlgItem(hwnd, i == 0 ? IDC_BEAM_LINE1 : IDC_BEAM_LINE2);
    s->shown[i] = s->role->BlankLine();
    SetWindowTextW(s->lines[i], s->shown[i].c_str());
  }
  ShowWindow(hwnd, SW_SHOW);
  SetDlgItemTextW(hwnd, IDC_BEAM_TITLE, ResString(s->role->TitleId()));
  ShowWindow(s->bar, SW_HIDE);
  s->animation.Attach(hwnd);
  ShellInitDialog(hwnd, kShellFullScreenDialog);
  ShellSetTitle(hwnd, ResString(IDS_TITLE));
  // Drawn before the transfer starts, so the first paint does not compete
  // with the search for a device.
  UpdateWindow(hwnd);
  SetTimer(hwnd, kFrameTimer, kFrameMs, nullptr);
  PostMessageW(hwnd, MSG_BEAM_EVENT, static_cast<WPARAM>(s->role->StartEvent()), 0);
  return TRUE;
}

void OnBeamProgress(DialogState* s, WPARAM kind, LPARAM value) {
  HWND bar = s->bar;
  if (kind == kBeamProgressStart) {
    ShowWindow(bar, SW_SHOW);
    SendMessageW(bar, PBM_SETRANGE32, 0, value);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
  } else if (kind == kBeamProgressBytes) {
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
  }
}

// Both lines as the workers left them: one message stands for every change
// made since the last one was shown.
void OnBeamLine(DialogState* s) {
  for (int i = 0; i < 2; ++i) {
    std::wstring text = s->host->LineText(i + 1);
    if (text == s->shown[i]) continue;
    s->shown[i] = std::move(text);
    SetWindowTextW(s->lines[i], s->shown[i].c_str());
  }
}

// What the workers changed since the last frame, through the dialog's own
// messages, and the animation's next frame.
void ShowWorkersState(HWND hwnd, DialogState* s) {
  s->host->ShowLines();
  s->animation.Tick(s->host->AnimationWanted() && !s->role->Over(), GetTickCount());
  const uint32_t starts = s->host->ProgressStarts();
  if (starts != s->barStarts) {
    s->barStarts = starts;
    s->barBytes = 0;
    SendMessageW(hwnd, MSG_BEAM_PROGRESS, kBeamProgressStart, static_cast<LPARAM>(s->host->ProgressSize()));
  }
  const uint32_t bytes = starts ? s->host->ProgressBytes() : 0;
  if (bytes != s->barBytes) {
    s->barBytes = bytes;
    SendMessageW(hwnd, MSG_BEAM_PROGRESS, kBeamProgressBytes, static_cast<LPARAM>(bytes));
  }
}

void OnBeamEvent(HWND hwnd, DialogState* s, WPARAM code, LPARAM value) {
  if (s->role->Over()) return;
  if (s->role->HandleEvent(static_cast<int>(code), static_cast<uint32_t>(value))) return;
  s->role->Finish();
  // After the outcome's lines: the bar as the workers left it, so a
  // transfer shorter than a frame still shows its bar full.
  ShowWorkersState(hwnd, s);
  // Nothing is left to cancel: the button closes the dialog, and says so.
  if (IsWindow(hwnd)) SetDlgItemTextW(hwnd, IDCANCEL, ResString(IDS_BEAM_CLOSE));
}

void OnFrameTimer(HWND hwnd, DialogState* s) {
  ShowWorkersState(hwnd, s);
  if (s->role->Over()) KillTimer(hwnd, kFrameTimer);
}

void OnCommand(HWND hwnd, DialogState* s, WORD id) {
  // Cancel stops the transfer; once it is over the same button (then "OK")
  // and the title bar's OK close the dialog (while it runs, a stray tap on
  // the title bar must not stop it).
  if (id == IDCANCEL || (id == IDOK && s->role->Over())) {
    s->role->Cancel();
    EndDialog(hwnd, 0);
  }
}

HBRUSH OnCtlColorStatic(HDC dc, HWND control) {
  if (GetDlgCtrlID(control) != IDC_BEAM_TITLE) return nullptr;
  SetTextColor(dc, kTitleColour);
  SetBkColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, OPAQUE);
  return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

INT_PTR CALLBACK BeamDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return OnInitDialog(hwnd, reinterpret_cast<DialogState*>(lParam));
  DialogState* s = State(hwnd);
  if (!s) return FALSE;
  switch (msg) {
    case MSG_BEAM_EVENT:
      OnBeamEvent(hwnd, s, wParam, lParam);
      return TRUE;
    case MSG_BEAM_PROGRESS:
      OnBeamProgress(s, wParam, lParam);
      return TRUE;
    case MSG_BEAM_LINE:
      OnBeamLine(s);
      return TRUE;
    case WM_TIMER:
      if (wParam != kFrameTimer) return FALSE;
      OnFrameTimer(hwnd, s);
      return TRUE;
    case WM_COMMAND:
      OnCommand(hwnd, s, LOWORD(wParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_DESTROY:
      KillTimer(hwnd, kFrameTimer);
      s->host->Detach();
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// ---- WinBeamHost ---------------------------------------------------------------------

void WinBeamHost::Attach(HWND dialog, DWORD uiThread) {
  uiThread_ = uiThread;
  dialog_.store(dialog);
}

void WinBeamHost::Detach() { dialog_.store(nullptr); }

std::wstring WinBeamHost::LineText(int line) {
  std::lock_guard<std::mutex> lock(m_);
  return lines_[line == 2 ? 1 : 0];
}

void WinBeamHost::Set(int line, const std::wstring& text) {
  {
    std::lock_guard<std::mutex> lock(m_);
    lines_[line == 2 ? 1 : 0] = text;
  }
  // The next frame shows it, or ShowLines. The start's lines too: painting
  // them at once would keep the dialog's thread busy while a short
  // transfer's outcome arrives.
  linesChanged_.store(true);
}

void WinBeamHost::ShowLines() {
  HWND dialog = dialog_.load();
  if (dialog && GetCurrentThreadId() == uiThread_ && TakeLinesChanged()) SendMessageW(dialog, MSG_BEAM_LINE, 0, 0);
}

void WinBeamHost::PostEvent(int code, uint32_t value) {
  HWND d = dialog_.load();
  if (!d) return;
  // From a worker the event goes as a notification, which the dialog's
  // thread takes before its posted messages. Neither call waits for that
  // thread.
  if (GetCurrentThreadId() == uiThread_)
    PostMessageW(d, MSG_BEAM_EVENT, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
  else
    SendNotifyMessageW(d, MSG_BEAM_EVENT, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

void WinBeamHost::PostProgress(int kind, uint32_t value) {
  // Kept for the next frame: a worker pays no system call for a piece.
  if (kind == kBeamProgressStart) {
    progressBytes_.store(0);
    progressSize_.store(value);
    progressStarts_.fetch_add(1);
  } else {
    progressBytes_.store(value);
  }
}

void WinBeamHost::SetLine(int line, int stringId) { Set(line, ResString(stringId)); }

void WinBeamHost::SetLineText(int line, const char16_t* text) { Set(line, W(text)); }

void WinBeamHost::SetLineSize(int line, int stringId, uint32_t size) { Set(line, Formatted(stringId, size, true)); }

void WinBeamHost::SetCodedFailure(int code) {
  std::wstring text = Formatted(IDS_BEAM_CODED_FAILURE, code, false);
  if (text.size() > kCodedFailureChars) text.resize(kCodedFailureChars);
  Set(1, text);
}

// The dialog's frame timer shows it.
void WinBeamHost::Animation(bool run) { animate_.store(run); }

void WinBeamHost::Beep(bool information) { MessageBeep(information ? MB_ICONASTERISK : MB_ICONEXCLAMATION); }

void WinBeamHost::NoSpace(uint32_t size) {
  // From the reading worker: the refusal goes out once the box is dismissed.
  ResMessageBoxFormat(dialog_.load(), IDS_BEAM_NO_SPACE, IDS_CAPTION_NO_SPACE, MB_OK | MB_ICONERROR,
                      static_cast<unsigned long>(size));
}

void WinBeamHost::EndTransfer(int result) {
  if (HWND d = dialog_.load()) EndDialog(d, result);
}

// ---- The dialog ------------------------------------------------------------------------

INT_PTR RunBeamDialog(HWND owner, BeamRole& role, WinBeamHost& host) {
  DialogState state;
  state.role = &role;
  state.host = &host;
  INT_PTR result = ResDialog(IDD_BEAM, owner, BeamDialogProc, reinterpret_cast<LPARAM>(&state));
  host.Detach();
  return result;
}

}  // namespace sb
