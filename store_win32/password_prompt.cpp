// The password prompt and the new-password dialog.
#include "store_win32/password_prompt.h"

#include <string>
#include <vector>

#include "platform/input_panel.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/clock.h"
#include "store/export_text.h"
#include "store/lockout.h"
#include "store/records.h"
#include "store/secure.h"
#include "store/wallet_document.h"
#include "store_win32/password_ids.h"
#include "ui/fonts.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {

// The characters are overwritten before clear(), which only sets the length to 0 and would leave
// them in memory. Null and empty strings are accepted.
void WipePassword(std::u16string* password) {
  if (!password) return;
  if (!password->empty()) WipeMemory(&(*password)[0], password->size() * sizeof(char16_t));
  password->clear();
}

namespace {

// The keypad's blue: a device blue rather than the pure 0xFF0000, which
// glares on the screen; the texts keep theirs.
constexpr COLORREF kButtonBlue = RGB(36, 86, 196);
// A COLORREF holds blue in its high byte and red in its low one (0x00BBGGRR), so 0xFF0000 is pure
// blue and 0x0000FF pure red.
constexpr COLORREF kPromptCountdownBlue = 0xFF0000;
constexpr COLORREF kNewPasswordCountdownBlue = 0x990000;
constexpr COLORREF kCountdownRed = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;
// The limit itself is not red: 11 is still drawn blue, 10 is the first red value.
constexpr int kRedBelowSeconds = 11;

bool ColourDisplay() { return ColourDisplayFlag() != 0; }

// The ids do not follow the digits' order, so a digit cannot be computed from its id. Font setup,
// focus checks and key presses all go through this table.
constexpr int kKeypadDigits[10][2] = {
    {IDC_KEY_0, L'0'}, {IDC_KEY_1, L'1'}, {IDC_KEY_2, L'2'}, {IDC_KEY_3, L'3'}, {IDC_KEY_4, L'4'},
    {IDC_KEY_5, L'5'}, {IDC_KEY_6, L'6'}, {IDC_KEY_7, L'7'}, {IDC_KEY_8, L'8'}, {IDC_KEY_9, L'9'},
};

// A password as read from an entry, wiped when it goes.
class EntryText {
 public:
  // The text passes through a buffer with a wiping allocator, so the intermediate copy is covered
  // as well as text_. An entry of 5 characters needs a buffer of 6 for the closing null. A null
  // window or an empty entry leaves text_ empty.
  explicit EntryText(HWND edit) {
    int length = edit ? GetWindowTextLengthW(edit) : 0;
    if (length > 0) {
      std::vector<wchar_t, WipingAllocator<wchar_t>> buffer(static_cast<size_t>(length) + 1, 0);
      int got = GetWindowTextW(edit, buffer.data(), length + 1);
      // The count really copied decides the length, since the length asked for beforehand may be
      // larger than the text.
      text_.assign(U(buffer.data()), got > 0 ? static_cast<size_t>(got) : 0);
    }
  }
  ~EntryText() { WipePassword(&text_); }
  // Without copying, the object cannot leave a second password string behind.
  EntryText(const EntryText&) = delete;
  EntryText& operator=(const EntryText&) = delete;
  const std::u16string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::u16string text_;
};

// The wallet's file name without folder and extension.
std::wstring WalletTitle(const std::u16string& path) {
  // Only the last extension goes: "\Docs\My.cards.dat" becomes "My.cards". A name whose only dot
  // comes first, such as ".dat", is kept whole.
  std::wstring name = ToW(path);
  size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name;
}

void ShowCountdown(HWND dlg, int secondsLeft) {
  wchar_t text[16];
  // 60 gives "1:00" and 9 gives "0:09".
  wsprintfW(text, L"%d:%02d", secondsLeft / 60, secondsLeft % 60);
  SetDlgItemTextW(dlg, IDC_COUNTDOWN, text);
}

void SetFont(HWND dlg, int id, int fontIndex) {
  // The control does not take over the font it is given. If there is none, it keeps the one it
  // has.
  HFONT font = GetAppFont(fontIndex);
  if (font) SendDlgItemMessageW(dlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// Countdown texts: blue (or the given colour) on white, red near the end.
// Other texts stay on the dialog's white. Only on a colour display.
HBRUSH CountdownColours(HDC dc, HWND control, int secondsLeft, COLORREF blue) {
  // A null brush makes the dialog procedures return 0, which leaves the control to the system's
  // default colours.
  if (!ColourDisplay()) return nullptr;
  int id = GetDlgCtrlID(control);
  if (id == IDC_COUNTDOWN_CAPTION) {
    SetTextColor(dc, blue);
  } else if (id == IDC_COUNTDOWN) {
    SetTextColor(dc, secondsLeft < kRedBelowSeconds ? kCountdownRed : blue);
  }
  // The text background must match the white brush, or the letters would stand in boxes of another
  // colour.
  SetBkColor(dc, kWhite);
  return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// ---- The prompt ----------------------------------------------------------

struct PromptState {
  WalletDocument* doc = nullptr;
  int mode = PROMPT_UNLOCK;
  // Read by PasswordPrompt before the dialog opens, changed by CountWrongPassword and written back
  // once the attempts run out.
  SecuritySettings security;
  // Filled only after CheckPassword has accepted the text, just before the dialog ends with 1.
  std::u16string result;
  // Counts within one prompt; each new prompt starts at 0.
  uint32_t failedAttempts = 0;
  int secondsLeft = kPromptSeconds;
  // Set only when this dialog raised the panel, so a panel that was already up is not hidden by
  // it.
  bool inputPanelShown = false;
  BrushOwner brush;
  ShellActivateInfo activate;

  // Runs on every return from PasswordPrompt, after any copy to the caller has been made.
  ~PromptState() { WipePassword(&result); }
};

bool IsKeypadButton(HWND dlg, HWND control) {
  // The parent is checked first because a control of another window may carry the same id.
  if (!control || GetParent(control) != dlg) return false;
  int id = GetDlgCtrlID(control);
  if (id == IDC_KEY_BACKSPACE || id == IDC_KEY_CLEAR) return true;
  for (const auto& key : kKeypadDigits)
    if (key[0] == id) return true;
  return false;
}

// Draws one keypad button from its state. Without colour the brush is not used: the key is black
// text on white with a black frame. For a pressed key at (0, 0, 40, 30) the inner frame is (2, 2,
// 38, 28) and the text is centred in (1, 1, 41, 31).
void DrawKey(const DRAWITEMSTRUCT* item, HBRUSH brush) {
  HDC dc = item->hDC;
  RECT rc = item->rcItem;
  bool colour = ColourDisplay();
  FillRect(dc, &rc, colour ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (!colour) FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (item->itemState & ODS_SELECTED) {
    // Pressed: a white inner frame and the text one pixel down and right.
    RECT inner = {rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    FrameRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(colour ? WHITE_BRUSH : BLACK_BRUSH)));
    OffsetRect(&rc, 1, 1);
  }
  wchar_t text[16] = L"";
  GetWindowTextW(item->hwndItem, text, 16);
  SelectedObject font(dc, reinterpret_cast<HFONT>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour ? kWhite : 0);
  DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void PromptInit(HWND dlg, PromptState* s) {
  s->failedAttempts = 0;
  s->secondsLeft = kPromptSeconds;
  s->inputPanelShown = false;
  s->brush.reset(CreateSolidBrush(kButtonBlue));
  InitShellActivateInfo(&s->activate);
  SetWindowTextW(dlg, ResString(IDS_TITLE));
  ShellInitDialog(dlg, kShellFullScreenDialog);

  for (const auto& key : kKeypadDigits) SetFont(dlg, key[0], 4);
  for (int id : {IDC_COUNTDOWN_CAPTION, IDC_COUNTDOWN, IDC_KEY_BACKSPACE, IDC_KEY_CLEAR}) SetFont(dlg, id, 7);
  SetDlgItemTextW(dlg, IDC_PROMPT_HEADING,
                  ResString(s->mode == PROMPT_CONFIRM ? IDS_PROMPT_CONFIRM : IDS_PROMPT_UNLOCK));
  SetDlgItemTextW(dlg, IDC_PROMPT_WALLET,
                  ToW(FormatText(ResText(IDS_PROMPT_WALLET), {ToU(WalletTitle(s->doc->GetPath()))})).c_str());
  SendDlgItemMessageW(dlg, IDC_PASSWORD, EM_LIMITTEXT, kMaxPasswordLength, 0);
  // The first tick comes a second later and takes the count from 31 to 30.
  SetTimer(dlg, kPromptTimerId, 1000, nullptr);
  // Comes last because gaining the focus sends EN_SETFOCUS straight to PromptCommand, which may
  // raise the input panel and set inputPanelShown; the reset above must not follow it.
  SetFocus(GetDlgItem(dlg, IDC_PASSWORD));
}

void PromptTyped(HWND dlg, PromptState* s) {
  // A right password is taken at the keystroke that completes it; a wrong
  // text here is not an attempt.
  EntryText entry(GetDlgItem(dlg, IDC_PASSWORD));
  // Clearing the entry can also raise EN_CHANGE, so an empty text is passed over before any check.
  if (entry.empty() || !s->doc->CheckPassword(entry.text())) return;
  s->result = entry.text();
  // The user may already be on the way to the OK the screen shows: that tap
  // must not land on the window below once the prompt has gone.
  ShellHoldOkTaps(kOkTapHoldMs);
  EndDialog(dlg, 1);
}

void PromptOk(HWND dlg, PromptState* s) {
  HWND edit = GetDlgItem(dlg, IDC_PASSWORD);
  EntryText entry(edit);
  // OK on an empty entry acts as a cancel and is not counted as an attempt.
  if (entry.empty()) {
    EndDialog(dlg, 0);
    return;
  }
  if (s->doc->CheckPassword(entry.text())) {
    s->result = entry.text();
    EndDialog(dlg, 1);
    return;
  }
  // Only a wrong, non-empty text confirmed with OK gets here. True means the attempts are used up:
  // the settings are stored before the message appears, so the lockout does not wait for the user
  // to close it.
  if (CountWrongPassword(&s->security, &s->failedAttempts, NowUtc())) {
    // When the header cannot be written there is no lockout on file; the
    // prompt still ends.
    s->doc->PutSettings(&s->security, nullptr, nullptr);
    ResMessageBox(dlg, IDS_TOO_MANY_ATTEMPTS, IDS_CAPTION_LOCKED_OUT, MB_ICONEXCLAMATION);
    EndDialog(dlg, 0);
    return;
  }
  ResMessageBox(dlg, IDS_WRONG_PASSWORD, IDS_CAPTION_ERROR, MB_ICONEXCLAMATION);
  // Any EN_CHANGE from this finds an empty entry, and PromptTyped returns at once.
  SetWindowTextW(edit, L"");
  SetFocus(edit);
}

void PressBackspace(HWND edit) {
  // Plays a Backspace key press on the entry. Messages sent directly bypass TranslateMessage, so
  // the WM_CHAR that deletes the character has to be sent here too. VK_BACK serves for both
  // because it equals the backspace character, 8.
  SetFocus(edit);
  SendMessageW(edit, WM_KEYDOWN, VK_BACK, 0x000E0001);
  SendMessageW(edit, WM_CHAR, VK_BACK, 0x000E0001);
  SendMessageW(edit, WM_KEYUP, VK_BACK, 0xC00E0001);
}

void PromptCommand(HWND dlg, PromptState* s, int id, int code) {
  HWND edit = GetDlgItem(dlg, IDC_PASSWORD);
  if (id == IDC_PASSWORD) {
    if (code == EN_CHANGE) {
      PromptTyped(dlg, s);
    } else if (code == EN_SETFOCUS) {
      // The flag stays set when the panel is hidden on a loss of focus, so WM_DESTROY may hide it
      // again; hiding it twice does no harm to the flag's meaning, which is that this dialog
      // raised it.
      if (!InputPanelShown()) {
        ShowInputPanel(true);
        s->inputPanelShown = true;
      }
    } else if (code == EN_KILLFOCUS) {
      // A keypad tap takes the focus only for a moment: the panel stays.
      if (s->inputPanelShown && !IsKeypadButton(dlg, GetFocus())) ShowInputPanel(false);
    }
    return;
  }
  if (code != BN_CLICKED) return;
  for (const auto& key : kKeypadDigits) {
    if (key[0] == id) {
      wchar_t digit[2] = {static_cast<wchar_t>(key[1]), 0};
      // Replaces the selection or inserts at the caret. The EN_CHANGE it raises runs PromptTyped
      // before this call returns, so the digit that completes the password may already have ended
      // the dialog. EndDialog only marks it for closing, so the window is still there for
      // SetFocus.
      SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(digit));
      SetFocus(edit);
      return;
    }
  }
  switch (id) {
    case IDC_KEY_BACKSPACE: PressBackspace(edit); break;
    case IDC_KEY_CLEAR: SetWindowTextW(edit, L""); SetFocus(edit); break;
    case IDOK: PromptOk(dlg, s); break;
    case IDCANCEL: EndDialog(dlg, 0); break;
    default: break;
  }
}

void PromptTimer(HWND dlg, PromptState* s) {
  // From 31, the ticks show 30 down to 0; the 31st shows 0:00 and ends the prompt with 0.
  --s->secondsLeft;
  if (s->secondsLeft >= 0) {
    ShowCountdown(dlg, s->secondsLeft);
    // At 10 the whole control is repainted, so that the text turns red in one go.
    if (s->secondsLeft == kRedBelowSeconds - 1) InvalidateRect(GetDlgItem(dlg, IDC_COUNTDOWN), nullptr, TRUE);
  }
  if (s->secondsLeft < 1) EndDialog(dlg, 0);
}

INT_PTR CALLBACK PromptProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    s = reinterpret_cast<PromptState*>(lp);
    // Stored before PromptInit, whose calls send messages back to this procedure that need the
    // state.
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    PromptInit(dlg, s);
    return FALSE;  // the focus is set
  }
  // Messages that arrive before WM_INITDIALOG find no state yet.
  if (!s) return FALSE;
  switch (msg) {
    case WM_COMMAND: PromptCommand(dlg, s, LOWORD(wp), HIWORD(wp)); return TRUE;
    case WM_TIMER:
      if (wp == kPromptTimerId) PromptTimer(dlg, s);
      return TRUE;
    case WM_DRAWITEM: DrawKey(reinterpret_cast<const DRAWITEMSTRUCT*>(lp), s->brush.get()); return TRUE;
    case WM_CTLCOLORSTATIC:
      // For the colour messages a dialog procedure returns the brush itself, not TRUE.
      return reinterpret_cast<INT_PTR>(CountdownColours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp),
                                                        s->secondsLeft, kPromptCountdownBlue));
    case WM_CTLCOLORDLG:
      return ColourDisplay() ? reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH)) : FALSE;
    case WM_ACTIVATE: ShellHandleActivate(dlg, wp, lp, &s->activate); return FALSE;
    case WM_SETTINGCHANGE: ShellHandleSettingChange(dlg, wp, lp, &s->activate); return FALSE;
    case WM_DESTROY:
      // The entry loses the focus with the dialog, whatever is active then.
      if (s->inputPanelShown) ShowInputPanel(false);
      KillTimer(dlg, kPromptTimerId);
      s->brush.reset();
      return FALSE;
    default: return FALSE;
  }
}

// ---- The new-password dialog ---------------------------------------------

struct NewPasswordState {
  std::u16string result;
  int secondsLeft = kNewPasswordSeconds;
  bool inputPanelShown = false;
  ShellActivateInfo activate;

  ~NewPasswordState() { WipePassword(&result); }
};

// OK, Cancel and the timeout all end here, because this dialog's WM_DESTROY only stops the timer
// and does not hide the panel.
void NewPasswordEnd(HWND dlg, NewPasswordState* s, int code) {
  if (s->inputPanelShown) ShowInputPanel(false);
  EndDialog(dlg, code);
}

void NewPasswordOk(HWND dlg, NewPasswordState* s) {
  EntryText first(GetDlgItem(dlg, IDC_PASSWORD));
  EntryText again(GetDlgItem(dlg, IDC_PASSWORD_AGAIN));
  // After either message the dialog stays open with both entries as they were, and the countdown
  // is not restarted.
  if (first.empty()) {
    ResMessageBox(dlg, IDS_ERR_PASSWORD_EMPTY, IDS_CAPTION_ERROR, MB_ICONERROR);
    return;
  }
  // Equal strings have equal lengths; compared exactly, case included.
  if (first.text() != again.text()) {
    ResMessageBox(dlg, IDS_ERR_PASSWORD_MISMATCH, IDS_CAPTION_ERROR, MB_ICONEXCLAMATION);
    return;
  }
  s->result = first.text();
  NewPasswordEnd(dlg, s, 1);
}

INT_PTR CALLBACK NewPasswordProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<NewPasswordState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    s = reinterpret_cast<NewPasswordState*>(lp);
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    s->secondsLeft = kNewPasswordSeconds;
    s->inputPanelShown = false;
    InitShellActivateInfo(&s->activate);
    SetWindowTextW(dlg, ResString(IDS_TITLE));
    ShellInitDialog(dlg, kShellFullScreenDialog);
    SetFont(dlg, IDC_COUNTDOWN_CAPTION, 7);
    SetFont(dlg, IDC_COUNTDOWN, 7);
    SendDlgItemMessageW(dlg, IDC_PASSWORD, EM_LIMITTEXT, kMaxPasswordLength, 0);
    // Both entries need the same limit; with different ones a long password could never match its
    // repeat.
    SendDlgItemMessageW(dlg, IDC_PASSWORD_AGAIN, EM_LIMITTEXT, kMaxPasswordLength, 0);
    SetTimer(dlg, kNewPasswordTimerId, 1000, nullptr);
    SetFocus(GetDlgItem(dlg, IDC_PASSWORD));
    return FALSE;
  }
  if (!s) return FALSE;
  switch (msg) {
    case WM_COMMAND: {
      int id = LOWORD(wp);
      int code = HIWORD(wp);
      if ((id == IDC_PASSWORD || id == IDC_PASSWORD_AGAIN) && code == EN_SETFOCUS) {
        // Losing the focus is not handled here, so the panel stays up while the user moves between
        // the two entries.
        if (!InputPanelShown()) {
          ShowInputPanel(true);
          s->inputPanelShown = true;
        }
      } else if (id == IDOK && code == BN_CLICKED) {
        NewPasswordOk(dlg, s);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        NewPasswordEnd(dlg, s, 0);
      }
      return TRUE;
    }
    case WM_TIMER:
      if (wp == kNewPasswordTimerId) {
        // From 61, the first tick shows 1:00 and the 61st shows 0:00 and ends the dialog without a
        // password.
        --s->secondsLeft;
        if (s->secondsLeft >= 0) ShowCountdown(dlg, s->secondsLeft);
        if (s->secondsLeft < 1) NewPasswordEnd(dlg, s, 0);
      }
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(CountdownColours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp),
                                                        s->secondsLeft, kNewPasswordCountdownBlue));
    case WM_CTLCOLORDLG:
      return ColourDisplay() ? reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH)) : FALSE;
    case WM_ACTIVATE: ShellHandleActivate(dlg, wp, lp, &s->activate); return FALSE;
    case WM_SETTINGCHANGE: ShellHandleSettingChange(dlg, wp, lp, &s->activate); return FALSE;
    case WM_DESTROY: KillTimer(dlg, kNewPasswordTimerId); return FALSE;
    default: return FALSE;
  }
}

}  // namespace

int PasswordPrompt(HWND owner, std::u16string* out, WalletDocument* doc, int mode) {
  if (!doc || !doc->IsOpen()) return 0;
  PromptState state;
  if (!doc->GetSettings(&state.security, nullptr, nullptr)) return 0;
  state.doc = doc;
  state.mode = mode;
  // The lockout is read from the wallet's own settings, so opening a new prompt does not get round
  // it.
  if (LockoutRunning(state.security, NowUtc())) {
    ResMessageBox(owner, IDS_LOCKED_OUT, IDS_CAPTION_LOCKED_OUT, MB_ICONINFORMATION);
    return 0;
  }
  // The state lives on this stack frame, which is enough because the modal call returns only when
  // the dialog is over.
  if (ResDialog(IDD_PASSWORD_PROMPT, owner, PromptProc, reinterpret_cast<LPARAM>(&state)) != 1) return 0;
  if (out) {
    // The old content is wiped first, since the assignment may free its buffer without clearing
    // it.
    WipePassword(out);
    *out = state.result;
  }
  return 1;
}

int NewPasswordDialog(HWND owner, std::u16string* out) {
  NewPasswordState state;
  // Any result but 1 leaves the caller's string untouched.
  if (ResDialog(IDD_NEW_PASSWORD, owner, NewPasswordProc, reinterpret_cast<LPARAM>(&state)) != 1) return 0;
  if (out) {
    WipePassword(out);
    *out = state.result;
  }
  return 1;
}

}  // namespace sb
