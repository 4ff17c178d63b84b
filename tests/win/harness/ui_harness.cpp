/*
 * Drives the windows of the calling thread from inside the same thread: it runs the message queue,
 * finds windows by class, text or template, and posts or sends input to them. Waiting helpers are
 * built on PumpUntil, which alternates between emptying the queue and asking a condition. Code
 * under test that blocks in a modal loop is reached through callbacks instead: DialogAnswerer by a
 * thread timer which that loop dispatches, MenuChooser by a chooser installed for pop-up menus.
 * FocusRecorder and DialogAnswerer find their live object through a static or thread-local
 * pointer, so one of each may live at a time on the thread.
 */
#include "tests/win/harness/ui_harness.h"

#include <cwchar>

#include <gtest/gtest.h>

#include "platform/dialog_tag.h"
#include "platform/input_panel.h"
#include "platform/popup_menu.h"

namespace sb {
namespace uitest {

void PumpPending() {
  MSG msg;
  // A null window also takes messages that belong to no window, such as those of a thread timer;
  // DispatchMessageW then calls the timer's callback. DialogAnswerer::Tick is reached this way
  // outside modal loops.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    PumpPending();
    if (done()) return true;
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // present value of 0x10 give 0x20, or 32 ms.
    DWORD elapsed = GetTickCount() - start;
    // The condition is asked once more at the deadline. With a timeout of 0 the queue is still
    // emptied once before the answer is given.
    if (elapsed >= timeoutMs) return done();
    // Sleeps until input arrives, but for 10 ms at most, so that a condition changed without a
    // message is noticed too. Near the end the wait shrinks: with 4996 of 5000 ms gone it is 4 ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, (timeoutMs - elapsed) < 10 ? (timeoutMs - elapsed) : 10,
                              QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

namespace {
BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}
}  // namespace

// The result is a snapshot. A caller that runs messages while walking it must check IsWindow,
// since windows may have been destroyed in the meantime.
std::vector<HWND> ThreadWindows() {
  std::vector<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND FindThreadWindow(const std::function<bool(HWND)>& pred) {
  for (HWND w : ThreadWindows())
    if (IsWindow(w) && pred(w)) return w;
  return nullptr;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[128];
  int n = GetClassNameW(hwnd, buf, 128);
  return std::wstring(buf, n > 0 ? n : 0);
}

std::wstring TextOf(HWND hwnd) {
  int len = GetWindowTextLengthW(hwnd);
  // One extra character takes the terminator that GetWindowTextW writes; the resize below cuts the
  // string to what was really copied, and to empty on failure.
  std::wstring s(static_cast<size_t>(len) + 1, L'\0');
  int n = GetWindowTextW(hwnd, &s[0], len + 1);
  s.resize(n > 0 ? n : 0);
  return s;
}

std::wstring ControlText(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? TextOf(c) : std::wstring();
}

HWND FindThreadWindowByClass(const wchar_t* className, const wchar_t* text) {
  return FindThreadWindow([&](HWND w) {
    return ClassOf(w) == className && (!text || TextOf(w) == text);
  });
}

HWND FindDescendant(HWND root, const std::function<bool(HWND)>& pred) {
  // Goes depth first: a child is tested, then everything below it, then its next sibling. The root
  // itself is not offered to the predicate.
  for (HWND c = GetWindow(root, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (pred(c)) return c;
    if (HWND found = FindDescendant(c, pred)) return found;
  }
  return nullptr;
}

HWND FindDescendantByClass(HWND root, const wchar_t* className) {
  // Window class names are not case sensitive in Windows, so a control registered as "EDIT" is
  // found by "Edit".
  return FindDescendant(root, [&](HWND w) { return _wcsicmp(ClassOf(w).c_str(), className) == 0; });
}

bool IsDialogWindow(HWND hwnd) { return ClassOf(hwnd) == L"#32770"; }

std::wstring DialogStaticTexts(HWND dialog) {
  std::wstring all;
  // Looks at direct children in z-order and does not go into nested windows.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassOf(c).c_str(), L"Static") != 0) continue;
    std::wstring t = TextOf(c);
    if (t.empty()) continue;
    if (!all.empty()) all += L'\n';
    all += t;
  }
  return all;
}

namespace {
bool ShowsText(HWND dlg, const wchar_t* text) {
  return TextOf(dlg).find(text) != std::wstring::npos ||
         DialogStaticTexts(dlg).find(text) != std::wstring::npos;
}
}  // namespace

HWND FindDialogByTemplate(UINT templateId) {
  return FindThreadWindow([&](HWND w) {
    return IsWindowVisible(w) && IsDialogWindow(w) && DialogTemplateOf(w) == templateId;
  });
}

HWND FindDialogByText(const wchar_t* text) {
  return FindThreadWindow([&](HWND w) { return IsWindowVisible(w) && IsDialogWindow(w) && ShowsText(w, text); });
}

HWND WaitForDialogByTemplate(UINT templateId, DWORD timeoutMs) {
  HWND found = nullptr;
  // The predicate stores its last find in found, so after a timeout the null of the last failed
  // search is what gets returned.
  PumpUntil([&] { return (found = FindDialogByTemplate(templateId)) != nullptr; }, timeoutMs);
  return found;
}

HWND WaitForDialogByText(const wchar_t* text, DWORD timeoutMs) {
  HWND found = nullptr;
  PumpUntil([&] { return (found = FindDialogByText(text)) != nullptr; }, timeoutMs);
  return found;
}

void SetControlText(HWND dialog, int id, const wchar_t* text) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Both branches send the message, so the call returns after the dialog's handler has run. If the
// button opens a modal dialog, that is when the inner dialog has closed.
void PressButton(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  if (c) {
    SendMessageW(c, BM_CLICK, 0, 0);
  } else {
    // Message boxes and dialogs without that control still take the command.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  }
}

bool IsChecked(HWND dialog, int id) {
  // A missing control answers 0, the same as an unchecked one, and an indeterminate three-state
  // box also gives false.
  return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool IsEnabled(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c && IsWindowEnabled(c);
}

void Tap(HWND hwnd, POINT p) {
  // Posted, because a control may run a loop of its own from the press until the release; with a
  // sent press the release would not yet be in the queue. The point is in client coordinates.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

void TapAndHold(HWND hwnd, POINT p, DWORD holdMs) {
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PumpFor(holdMs);
  // A timer message is made only when the queue is read after the timer is
  // due, and posted messages go first: on a loaded machine the hold timer may
  // not have been delivered yet, and a release posted now would overtake it.
  // The stylus has been down for holdMs either way, so deliver what is due.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageW(&msg);
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

FocusRecorder* FocusRecorder::self_ = nullptr;

FocusRecorder::FocusRecorder() {
  self_ = this;
  // Starts from the present focus, so Last() has a meaning before the first change.
  last_ = GetFocus();
  // WM_SETFOCUS is sent, not posted, so it passes a WH_CALLWNDPROC hook. Limiting the hook to this
  // thread lets the callback live in this program without a DLL.
  hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &Hook, nullptr, GetCurrentThreadId());
}

FocusRecorder::~FocusRecorder() {
  if (hook_) UnhookWindowsHookEx(hook_);
  self_ = nullptr;
}

LRESULT CALLBACK FocusRecorder::Hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && self_) {
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (msg->message == WM_SETFOCUS) self_->last_ = msg->hwnd;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void RightClick(HWND hwnd, POINT p) {
  PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// ---- DialogAnswerer ----

struct DialogAnswerer::Rule {
  // Nonzero selects matching by template number; zero means that text decides. OnTemplate and
  // OnText fill one of the two.
  UINT templateId = 0;
  std::wstring text;
  Action action;
  bool done = false;
};

namespace {
// Thread timers carry no pointer: one answerer per thread at a time.
thread_local DialogAnswerer* t_answerer = nullptr;
}  // namespace

DialogAnswerer::DialogAnswerer() {
  t_answerer = this;
  // The timer has no window, so its messages are dispatched by whatever loop is running, including
  // that of a message box. That is how a blocked test still gets its answer.
  timer_ = SetTimer(nullptr, 0, 30, &DialogAnswerer::Tick);
}

DialogAnswerer::~DialogAnswerer() {
  if (timer_) KillTimer(nullptr, timer_);
  // A later answerer may have taken the slot; its pointer is left alone.
  if (t_answerer == this) t_answerer = nullptr;
  for (Rule* r : rules_) delete r;
}

void DialogAnswerer::OnTemplate(UINT templateId, Action action) {
  auto* r = new Rule;
  r->templateId = templateId;
  r->action = std::move(action);
  rules_.push_back(r);
}

void DialogAnswerer::OnText(const wchar_t* text, Action action) {
  auto* r = new Rule;
  r->text = text;
  r->action = std::move(action);
  rules_.push_back(r);
}

void DialogAnswerer::PressOnText(const wchar_t* text, int buttonId) {
  OnText(text, [buttonId](HWND dlg) { PressButton(dlg, buttonId); });
}

int DialogAnswerer::Answered() const { return answered_; }
const std::vector<std::wstring>& DialogAnswerer::Seen() const { return seen_; }

void CALLBACK DialogAnswerer::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (t_answerer) t_answerer->Check();
}

void DialogAnswerer::Check() {
  if (busy_) return;  // an action that runs a dialog of its own pumps timers too
  busy_ = true;
  for (HWND w : ThreadWindows()) {
    if (!IsWindow(w) || !IsWindowVisible(w) || !IsDialogWindow(w)) continue;
    for (Rule* r : rules_) {
      if (r->done) continue;
      bool match = r->templateId ? DialogTemplateOf(w) == r->templateId : ShowsText(w, r->text.c_str());
      if (!match) continue;
      // Marked before the action runs, because the action may pump messages or close the dialog,
      // and the rule must not fire a second time.
      r->done = true;
      ++answered_;
      // The texts are taken before the action, which may destroy the window.
      seen_.push_back(TextOf(w) + L"\n" + DialogStaticTexts(w));
      r->action(w);
      // One rule per dialog and tick. A dialog still visible at the next tick can be matched by a
      // further rule.
      break;
    }
  }
  busy_ = false;
}

// ---- MenuChooser ----

MenuChooser::MenuChooser(std::vector<UINT> commands) : queue_(std::move(commands)) {
  // The callback holds this, so the destructor has to uninstall it before the members go, and the
  // class cannot be copied.
  SetPopupChooserForTesting([this](HMENU menu, POINT) -> UINT {
    std::vector<Item> items;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
      MENUITEMINFOW mii{};
      wchar_t text[128] = {};
      mii.cbSize = sizeof(mii);
      mii.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
      mii.dwTypeData = text;
      mii.cch = 127;
      // The item is asked for by position, as separators have no usable command. They are not
      // recorded, so indexes in Opened() count real items.
      if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii) || (mii.fType & MFT_SEPARATOR)) continue;
      items.push_back({mii.wID, (mii.fState & (MFS_DISABLED | MFS_GRAYED)) == 0, text});
    }
    opened_.push_back(items);
    if (queue_.empty()) return 0;
    UINT cmd = queue_.front();
    queue_.erase(queue_.begin());
    return cmd;
  });
}

MenuChooser::~MenuChooser() { SetPopupChooserForTesting(nullptr); }

// The pointer leads into the chooser's own record and must not be used after the chooser is gone.
const MenuChooser::Item* MenuChooser::LastItem(UINT command) const {
  if (opened_.empty()) return nullptr;
  for (const Item& i : opened_.back())
    if (i.command == command) return &i;
  return nullptr;
}

std::wstring FakePhoneFolder() {
#ifdef SB_FAKEPHONE_DIR
  // Wine maps its Z: drive to the Unix root by default, so /build/fake becomes Z:\build\fake.
  std::wstring dir = L"Z:" SB_FAKEPHONE_DIR;
  for (auto& c : dir)
    if (c == L'/') c = L'\\';
  return dir;
#else
  return std::wstring();
#endif
}

bool UseFakePhone(bool use) {
  // Both search orders: a plain LoadLibrary and the program's, which looks
  // only in added folders besides its own and the system's.
  static DLL_DIRECTORY_COOKIE added = nullptr;
  // The folder added by an earlier call goes first, so repeated calls do not pile up and a switch
  // to false really takes it out.
  if (added) RemoveDllDirectory(added);
  added = nullptr;
  // A null argument puts the standard search order back.
  if (!use) return SetDllDirectoryW(nullptr) != 0;
  std::wstring dir = FakePhoneFolder();
  if (dir.empty() || !SetDllDirectoryW(dir.c_str())) return false;
  added = AddDllDirectory(dir.c_str());
  return added != nullptr;
}


bool TapInputPanelKey(const wchar_t* label) {
  if (!InputPanelShown()) ShowInputPanel(true);
  HWND panel = InputPanelWindow();
  RECT key = InputPanelKeyRect(label);
  if (!panel || IsRectEmpty(&key)) {
    ADD_FAILURE() << "the input panel has no key " << (label ? label : L"(null)");
    return false;
  }
  // Sent, not posted: the key's own messages then wait in the queue in
  // order, for whatever loop runs it (a dialog's IsDialogMessage included).
  const LPARAM at = MAKELPARAM((key.left + key.right) / 2, (key.top + key.bottom) / 2);
  SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(panel, WM_LBUTTONUP, 0, at);
  return true;
}

bool TypeOnInputPanel(const wchar_t* text) {
  // The two tables run in parallel: the character at an index in the first is made by Shift and
  // the key at the same index in the second. '@' is at index 1, where the second has '2'.
  static const wchar_t kShifted[] = L"!@#$%^&*()_+{}:\"<>?~|";
  static const wchar_t kPlain[] = L"1234567890-=[];',./`\\";
  for (const wchar_t* p = text; *p; ++p) {
    wchar_t c = *p;
    const wchar_t* special = c == L'\b' ? L"Back" : c == L'\r' ? L"Enter" : c == L'\t' ? L"Tab"
                             : c == L' ' ? L"Space" : nullptr;
    if (special) {
      if (!TapInputPanelKey(special)) return false;
      continue;
    }
    bool shift = false;
    if (c >= L'A' && c <= L'Z') {
      // With Caps on, an upper-case letter needs no Shift and a lower-case one does. The key
      // itself is looked up by its lower-case label in both cases.
      shift = !InputPanelCapsOn();
      c = static_cast<wchar_t>(c - L'A' + L'a');
    } else if (c >= L'a' && c <= L'z') {
      shift = InputPanelCapsOn();
    } else if (const wchar_t* at = wcschr(kShifted, c)) {
      shift = true;
      c = kPlain[at - kShifted];
    }
    // Shift is tapped when its present state differs from the needed one, so this also turns off a
    // Shift that was left on. The state is read again for each character.
    if (shift != InputPanelShiftOn() && !TapInputPanelKey(L"Shift")) return false;
    const wchar_t key[2] = {c, 0};
    if (!TapInputPanelKey(key)) return false;
  }
  return true;
}

}  // namespace uitest
}  // namespace sb
