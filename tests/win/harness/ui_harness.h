// Helpers for GoogleTest programs that drive the program's real windows
// under Wine.
//
// Everything here looks only at the calling thread's own windows
// (EnumThreadWindows), never at other processes': tests run in parallel.
// Pumping runs the calling thread's message queue; modal dialogs and message
// boxes are answered from a thread timer while their modal loop runs. On a
// failing test the harness saves a PNG of the device screen as
// screenshots/<Suite>.<Test>.png in the test program's working folder (or in
// SAFEBINDER_SCREENSHOT_DIR). Threads: the test's user-interface thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace sb {
namespace uitest {

// Runs the message queue until done() is true (checked after each batch of
// messages) or timeoutMs have passed; returns done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
void PumpFor(DWORD ms);
void PumpPending();  // whatever is queued now, no waiting

// Top-level windows of this thread, and the first one a predicate accepts.
std::vector<HWND> ThreadWindows();
HWND FindThreadWindow(const std::function<bool(HWND)>& pred);
HWND FindThreadWindowByClass(const wchar_t* className, const wchar_t* text = nullptr);
// A descendant of root (any depth) the predicate accepts.
HWND FindDescendant(HWND root, const std::function<bool(HWND)>& pred);
HWND FindDescendantByClass(HWND root, const wchar_t* className);

std::wstring ClassOf(HWND hwnd);
std::wstring TextOf(HWND hwnd);
std::wstring ControlText(HWND dialog, int id);
bool IsDialogWindow(HWND hwnd);  // class "#32770": dialogs and message boxes
// A message box's or dialog's static texts, joined by newlines.
std::wstring DialogStaticTexts(HWND dialog);

// A visible dialog of this thread whose template number (platform/dialog_tag.h)
// is templateId, or whose caption or static text contains text.
HWND FindDialogByTemplate(UINT templateId);
HWND FindDialogByText(const wchar_t* text);
HWND WaitForDialogByTemplate(UINT templateId, DWORD timeoutMs = 5000);
HWND WaitForDialogByText(const wchar_t* text, DWORD timeoutMs = 5000);

// Acting on controls as a user would.
void SetControlText(HWND dialog, int id, const wchar_t* text);  // WM_SETTEXT, then EN_CHANGE to the dialog
void PressButton(HWND dialog, int id);                          // BM_CLICK
bool IsChecked(HWND dialog, int id);
bool IsEnabled(HWND dialog, int id);
void Tap(HWND hwnd, POINT client);                  // posts a press and a release
void TapAndHold(HWND hwnd, POINT client, DWORD holdMs = 700);  // press, pump, release
void RightClick(HWND hwnd, POINT client);

// Types through the input panel (platform/input_panel.h) by tapping its
// keys as a stylus would: posted mouse presses on the panel's window only,
// never a keyboard message from the test. Shows the panel first if need be.
// The presses are sent to the panel at once; what the keys post is left in
// the queue for the caller's loop (a dialog's own, or PumpPending).
// An upper-case letter or shifted punctuation taps Shift first; "\b" taps
// Back, "\r" Enter and "\t" Tab. False (and an added test failure) for a
// character the panel has no key for.
bool TapInputPanelKey(const wchar_t* label);
bool TypeOnInputPanel(const wchar_t* text);

// Records the last window of this thread that received the keyboard focus
// (WM_SETFOCUS) while it lives. GetFocus() alone is not enough when tests run
// in parallel: another program coming to the front takes the focus away from
// this thread after the code under test has set it.
class FocusRecorder {
 public:
  FocusRecorder();
  ~FocusRecorder();
  FocusRecorder(const FocusRecorder&) = delete;
  FocusRecorder& operator=(const FocusRecorder&) = delete;
  HWND Last() const { return last_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  static FocusRecorder* self_;
  HHOOK hook_ = nullptr;
  HWND last_ = nullptr;
};

// Answers modal dialogs and message boxes while code under test runs them.
// Each rule fires once, on the first visible dialog that matches; rules are
// tried in the order added. Destroying the answerer stops it.
class DialogAnswerer {
 public:
  using Action = std::function<void(HWND dialog)>;
  DialogAnswerer();
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  void OnTemplate(UINT templateId, Action action);
  void OnText(const wchar_t* text, Action action);  // caption or static text contains it
  // Presses a button of the first dialog or message box showing text (IDOK,
  // IDCANCEL, IDYES, IDNO...); the message-box text is kept in Seen().
  void PressOnText(const wchar_t* text, int buttonId);
  int Answered() const;
  const std::vector<std::wstring>& Seen() const;  // static texts of answered dialogs

 private:
  struct Rule;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Check();
  std::vector<Rule*> rules_;
  std::vector<std::wstring> seen_;
  UINT_PTR timer_ = 0;
  int answered_ = 0;
  bool busy_ = false;
};

// Chooses from every pop-up menu the program tracks through sb::TrackPopup
// (menu bars, context menus) while it lives: the next command of the queue
// (0 dismisses; an empty queue dismisses). Each opened menu is recorded as
// its items (command id, enabled) at the moment it opened.
class MenuChooser {
 public:
  struct Item {
    UINT command;
    bool enabled;
    std::wstring text;
  };
  explicit MenuChooser(std::vector<UINT> commands = {});
  ~MenuChooser();
  MenuChooser(const MenuChooser&) = delete;
  MenuChooser& operator=(const MenuChooser&) = delete;
  void Queue(UINT command) { queue_.push_back(command); }
  const std::vector<std::vector<Item>>& Opened() const { return opened_; }
  // The item with this command in the last opened menu (null if none).
  const Item* LastItem(UINT command) const;

 private:
  std::vector<UINT> queue_;
  std::vector<std::vector<Item>> opened_;
};

// The device screen as pixels (0x00RRGGBB, row-major), composed from this
// thread's visible top-level windows on white (other processes' windows
// never show). DevicePixel gives one pixel as a COLORREF.
std::vector<uint32_t> CaptureDeviceScreen(int* width, int* height);
COLORREF DevicePixel(int x, int y);
// Saves the device screen as PNG; false on failure.
bool SaveDeviceScreenPng(const std::wstring& path);

// The folder holding the fake phone.dll, and making the program's
// LoadLibrary("phone.dll") find it (true) or not (false).
std::wstring FakePhoneFolder();
bool UseFakePhone(bool use);

// A launcher that records instead of starting programs; installs itself in
// its constructor and restores the desktop launcher when it goes.
class RecordingLauncher;

}  // namespace uitest
}  // namespace sb
