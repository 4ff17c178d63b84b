// The password prompt and the new-password dialog under Wine, driven from a
// thread timer while their modal loops run. Countdowns are driven by sending
// the dialogs' own timer messages.
#include "store_win32/password_prompt.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/device_paths.h"
#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/shell.h"
#include "res/resource.h"
#include "store/clock.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "store_win32/password_ids.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {
namespace {

// The text static of a message box carries this id, so looking it up both recognises a box and
// gives the window whose text is read.
constexpr int kMessageBoxTextId = 0xFFFF;

// Reads at most 511 characters. The buffer starts empty, so a failed read gives an empty string.
std::wstring Text(HWND hwnd) {
  wchar_t buffer[512] = L"";
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

bool IsClass(HWND hwnd, const wchar_t* name) {
  wchar_t cls[64] = L"";
  GetClassNameW(hwnd, cls, 64);
  return wcscmp(cls, name) == 0;
}

// EnumThreadWindows walks only the calling thread's top-level windows, so this has to run on the
// thread that owns the dialogs. The handles are copied out first, so the caller can close dialogs
// while it goes through the list.
std::vector<HWND> VisibleDialogs() {
  std::vector<HWND> found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lp) -> BOOL {
        // #32770 is the system's class for dialogs, message boxes included, so callers must tell
        // the two apart by their controls.
        if (IsWindowVisible(hwnd) && IsClass(hwnd, L"#32770")) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Runs `script` once on the password dialog when it shows, answers every
// message box with OK (keeping its text), and cancels whatever is still open
// after the script or after a few seconds, so a failing test cannot hang.
class Driver {
 public:
  // A timer without a window reaches its callback through whatever loop dispatches messages on
  // this thread, the dialog's own modal loop included. The driver must therefore exist before the
  // blocking call starts. With no window the id passed in is ignored, and the returned one is
  // needed to stop the timer.
  explicit Driver(std::function<void(HWND)> script) : script_(std::move(script)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, Tick);
  }
  ~Driver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool shown() const { return shown_; }
  const std::vector<std::wstring>& boxes() const { return boxes_; }

 private:
  // The null check covers a timer message that was already queued when the driver was destroyed.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_) current_->Check();
  }
  // Runs nested when needed: a script that presses OK on a wrong password is held up inside that
  // call by the message box, whose loop dispatches the next timer tick, and the inner Check
  // answers the box. Only then does the outer script go on.
  void Check() {
    ++ticks_;
    for (HWND dlg : VisibleDialogs()) {
      // Labels in an ordinary dialog can share the text id, so a box must also lack the password
      // entry.
      if (HWND text = GetDlgItem(dlg, kMessageBoxTextId); text && !GetDlgItem(dlg, IDC_PASSWORD)) {
        boxes_.push_back(Text(text));
        // Sent rather than posted, so the box has handled its OK before the next tick and its text
        // is recorded once.
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      } else if (GetDlgItem(dlg, IDC_PASSWORD) && !shown_) {
        // Set before the script runs, because message boxes opened by the script let Check run
        // again, and the script must not start a second time.
        shown_ = true;
        script_(dlg);
        // Posted, so the dialog takes the cancel in its own loop after this callback has returned.
        if (IsWindowVisible(dlg)) PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
      } else if (ticks_ > 500) {
        // 500 ticks of 10 ms are at least 5 seconds. From then on each tick cancels the dialogs
        // that neither of the branches above has taken.
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
      }
    }
  }
  // The timer callback gets no pointer of ours, so it finds the driver here. Only one driver can
  // be active at a time.
  static Driver* current_;
  std::function<void(HWND)> script_;
  std::vector<std::wstring> boxes_;
  UINT_PTR timer_ = 0;
  bool shown_ = false;
  int ticks_ = 0;
};
Driver* Driver::current_ = nullptr;

// EndDialog hides a dialog at once, though the window is destroyed later. Visibility covers both
// stages, as a destroyed handle also counts as not visible.
bool Ended(HWND dlg) { return !IsWindowVisible(dlg); }

// Sends what a clicked button sends its parent: id and notification in wParam, the control's
// handle in lParam. The call returns only after the dialog has handled it, including any message
// box it put up.
void Press(HWND dlg, int id) { SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id))); }

// Types a whole text at once, as a paste would: one change of the entry.
void Type(HWND dlg, int id, const wchar_t* text) { SetDlgItemTextW(dlg, id, text); }

// Each message stands for one timer period, so a countdown runs without waiting. The loop stops as
// soon as the dialog ends, and no further ticks go to a closed one.
void Tick(HWND dlg, UINT_PTR timer, int times) {
  for (int i = 0; i < times && !Ended(dlg); ++i) SendMessageW(dlg, WM_TIMER, timer, 0);
}

// Asks the dialog for a control's colour the way the control does before painting, but with a
// memory DC. The marker colour set first comes back if the dialog leaves the text colour alone,
// and it equals none of the colours the tests expect.
COLORREF TextColourOf(HWND dlg, int id) {
  HDC dc = CreateCompatibleDC(nullptr);
  SetTextColor(dc, 0x123456);
  SendMessageW(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
  COLORREF colour = GetTextColor(dc);
  DeleteDC(dc);
  return colour;
}

// Wine maps drive Z: to the root of the Unix file system, so the build's absolute path becomes a
// Windows path once the drive is put in front and the slashes are turned.
std::wstring ResourceDllPath() {
  std::wstring path = L"Z:" SB_RES_DLL;
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// Times made here share one date and differ only in the time of day, so At(12, 9, 59) is 599
// seconds after At(12, 0).
SystemTime At(uint16_t hour, uint16_t minute, uint16_t second = 0) {
  SystemTime t;
  t.year = 2024;
  t.month = 5;
  t.day = 10;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

class PromptTest : public ::testing::Test {
 protected:
  // Loads the resource DLL once for a whole suite. NewPasswordTest inherits this and so loads it
  // again for its own tests. A failed load shows up in SetUp, which checks the handle before each
  // test.
  static void SetUpTestSuite() {
    library_ = LoadLibraryW(ResourceDllPath().c_str());
    SetResourceInstanceForTesting(library_);
  }
  static void TearDownTestSuite() {
    // The resource lookups let go of the module before it is unloaded.
    SetResourceInstanceForTesting(nullptr);
    if (library_) FreeLibrary(library_);
  }

  void SetUp() override {
    ASSERT_TRUE(library_) << "safebindermaxres.dll not found";
    SetClockForTesting(&clock_);
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    wchar_t name[MAX_PATH];
    // Process id and tick count keep the files of different runs apart. The test needs a name not
    // yet in use, as Open must report Created.
    wsprintfW(name, L"%sprompt-%lu-%lu.wal", dir, GetCurrentProcessId(), GetTickCount());
    path_ = name;
    // wchar_t is 16 bits wide on Windows, the same as char16_t, which is what the cast relies on.
    ASSERT_EQ(doc_.Open(std::u16string(reinterpret_cast<const char16_t*>(name)), u"1234"), OpenResult::Created);
    // The prompt tests start from a locked wallet, so a later unlocked state can only come from
    // the prompt.
    doc_.Lock();
  }
  void TearDown() override {
    // Closed before the delete, because Windows normally refuses to delete a file that is open
    // without delete sharing.
    doc_.Close();
    DeleteFileW(path_.c_str());
    SetClockForTesting(nullptr);
  }

  // Reads the security settings, changes three of them and writes them back, so the others keep
  // their values. The null pointers leave out the other two groups. This works on the locked
  // wallet that SetUp leaves behind.
  void SetLockout(uint32_t on, uint32_t maxAttempts = 5, uint32_t minutes = 10) {
    SecuritySettings s;
    ASSERT_TRUE(doc_.GetSettings(&s, nullptr, nullptr));
    s.lockoutOn = on;
    s.maxFailedAttempts = maxAttempts;
    s.lockoutMinutes = minutes;
    ASSERT_TRUE(doc_.PutSettings(&s, nullptr, nullptr));
  }
  SecuritySettings Security() {
    SecuritySettings s;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and would not compile in a
    // function that returns one.
    EXPECT_TRUE(doc_.GetSettings(&s, nullptr, nullptr));
    return s;
  }

  // Runs the prompt with a script; returns its result.
  int Prompt(std::function<void(HWND)> script, int mode = PROMPT_UNLOCK) {
    // PasswordPrompt blocks until its dialog ends, so the driver is set up before the call and its
    // findings are copied out after it.
    Driver driver(std::move(script));
    // A marker: if it is still there afterwards, the prompt did not write to the buffer.
    out_ = u"left over";
    int result = PasswordPrompt(nullptr, &out_, &doc_, mode);
    shown_ = driver.shown();
    boxes_ = driver.boxes();
    return result;
  }

  // Enters wrong passwords with OK, as many times as asked.
  static void WrongWithOk(HWND dlg, int times) {
    // Each round lasts until the driver has answered the box for that attempt. The loop ends early
    // when an attempt closes the prompt, as the one that reaches the lockout limit does.
    for (int i = 0; i < times && !Ended(dlg); ++i) {
      Type(dlg, IDC_PASSWORD, L"9999");
      Press(dlg, IDOK);
    }
  }

  static HMODULE library_;
  FixedClock clock_{At(12, 0)};
  WalletDocument doc_;
  std::wstring path_;
  std::u16string out_;
  bool shown_ = false;
  std::vector<std::wstring> boxes_;
};
HMODULE PromptTest::library_ = nullptr;

TEST_F(PromptTest, AcceptsTheRightPasswordAtTheKeystrokeThatCompletesIt) {
  bool openAfterThree = false, panelWhileTyping = false;
  std::wstring heading, wallet, entry;
  int limit = 0;
  int result = Prompt([&](HWND dlg) {
    SetFocus(GetDlgItem(dlg, IDC_PASSWORD));  // already there unless another program is in front
    panelWhileTyping = InputPanelShown();
    heading = Text(GetDlgItem(dlg, IDC_PROMPT_HEADING));
    wallet = Text(GetDlgItem(dlg, IDC_PROMPT_WALLET));
    limit = static_cast<int>(SendDlgItemMessageW(dlg, IDC_PASSWORD, EM_GETLIMITTEXT, 0, 0));
    Press(dlg, IDC_KEY_1);
    Press(dlg, IDC_KEY_2);
    Press(dlg, IDC_KEY_3);
    // Three right digits must not end the prompt. The fourth does, without OK being pressed.
    openAfterThree = !Ended(dlg);
    Press(dlg, IDC_KEY_4);
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(openAfterThree);
  EXPECT_EQ(out_, u"1234");
  EXPECT_FALSE(doc_.IsLocked());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(heading, ResString(IDS_PROMPT_UNLOCK));
  std::wstring name = path_.substr(path_.find_last_of(L'\\') + 1);
  // Drops the four characters of ".wal", as the prompt names the wallet without its extension.
  name.resize(name.size() - 4);
  EXPECT_EQ(wallet, L"Wallet: " + name);
  EXPECT_EQ(limit, kMaxPasswordLength);
  // The entry's focus raised the input panel; it goes with the prompt.
  EXPECT_TRUE(panelWhileTyping);
  EXPECT_FALSE(InputPanelShown());
}

TEST_F(PromptTest, KeypadBackspaceAndClearEditTheEntry) {
  std::wstring afterBack, afterClear;
  int result = Prompt([&](HWND dlg) {
    Press(dlg, IDC_KEY_5);
    Press(dlg, IDC_KEY_6);
    Press(dlg, IDC_KEY_BACKSPACE);
    afterBack = Text(GetDlgItem(dlg, IDC_PASSWORD));
    Press(dlg, IDC_KEY_CLEAR);
    afterClear = Text(GetDlgItem(dlg, IDC_PASSWORD));
    Type(dlg, IDC_PASSWORD, L"124");
    // Selects from position 2 up to but not including 3, which is the "4" of "124".
    SendDlgItemMessageW(dlg, IDC_PASSWORD, EM_SETSEL, 2, 3);
    Press(dlg, IDC_KEY_3);  // replaces the selected "4": "123"
    Press(dlg, IDC_KEY_4);  // completes "1234" at the caret
  });
  EXPECT_EQ(afterBack, L"5");
  EXPECT_EQ(afterClear, L"");
  EXPECT_EQ(result, 1);
}

TEST_F(PromptTest, ConfirmModeHeadingAndNoOutBuffer) {
  std::wstring heading;
  // Uses a driver directly, because the Prompt helper passes an output buffer and this test needs
  // a null one.
  Driver driver([&](HWND dlg) {
    heading = Text(GetDlgItem(dlg, IDC_PROMPT_HEADING));
    Type(dlg, IDC_PASSWORD, L"1234");
  });
  EXPECT_EQ(PasswordPrompt(nullptr, nullptr, &doc_, PROMPT_CONFIRM), 1);
  EXPECT_EQ(heading, ResString(IDS_PROMPT_CONFIRM));
}

TEST_F(PromptTest, EmptyOkAndCancelRefuseWithoutAnAttempt) {
  // With a limit of one, a single counted attempt would start the lockout, so lockedOut staying 0
  // shows that neither an empty OK nor Cancel counts.
  SetLockout(1, 1);
  EXPECT_EQ(Prompt([](HWND dlg) { Press(dlg, IDOK); }), 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Prompt([](HWND dlg) { Press(dlg, IDCANCEL); }), 0);
  EXPECT_TRUE(doc_.IsLocked());
  EXPECT_EQ(Security().lockedOut, 0u);
  EXPECT_EQ(out_, u"left over");  // untouched on refusal
}

TEST_F(PromptTest, FifthWrongPasswordWithOkStartsTheLockout) {
  SetLockout(1, 5, 10);
  bool openAfterFour = false;
  int result = Prompt([&](HWND dlg) {
    // Texts that are typed but not sent with OK are not attempts.
    for (const wchar_t* t : {L"1", L"12", L"123", L"1235", L"99"}) Type(dlg, IDC_PASSWORD, t);
    WrongWithOk(dlg, 4);
    openAfterFour = !Ended(dlg);
    WrongWithOk(dlg, 1);
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(openAfterFour);
  ASSERT_EQ(boxes_.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(boxes_[i], ResString(IDS_WRONG_PASSWORD));
  // The fifth failure shows this message in place of the wrong-password one, which makes five
  // boxes and not six.
  EXPECT_EQ(boxes_[4], ResString(IDS_TOO_MANY_ATTEMPTS));
  SecuritySettings s = Security();
  EXPECT_EQ(s.lockedOut, 1u);
  EXPECT_EQ(s.lockoutStart, At(12, 0));
  EXPECT_TRUE(doc_.IsLocked());

  // Within the lockout, to its last second, the prompt shows message 515
  // instead of the dialog, even for the right password.
  for (const SystemTime& at : {At(12, 9), At(12, 9, 59)}) {
    // The lockout began at 12:00 and lasts 10 minutes, so 12:09:59 is still refused and 12:10:00
    // is let through.
    clock_.Set(at);
    EXPECT_EQ(Prompt([](HWND dlg) { Type(dlg, IDC_PASSWORD, L"1234"); }), 0);
    // Only the message box came up, so the script never ran and its right password was never
    // typed.
    EXPECT_FALSE(shown_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], ResString(IDS_LOCKED_OUT));
  }

  // At its end the lockout no longer blocks.
  clock_.Set(At(12, 10));
  EXPECT_EQ(Prompt([](HWND dlg) { Type(dlg, IDC_PASSWORD, L"1234"); }), 1);
  EXPECT_TRUE(shown_);
  EXPECT_EQ(out_, u"1234");
}

TEST_F(PromptTest, AttemptsStartFromZeroInEachPrompt) {
  SetLockout(1, 5);
  // Two rounds of four make eight wrong passwords against a limit of five. A count carried over
  // would start the lockout at the first attempt of the second round.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Prompt([](HWND dlg) {
                WrongWithOk(dlg, 4);
                Press(dlg, IDCANCEL);
              }),
              0);
    EXPECT_EQ(boxes_.size(), 4u);
  }
  EXPECT_EQ(Security().lockedOut, 0u);
}

TEST_F(PromptTest, WithoutLockoutWrongPasswordsNeverLock) {
  // Six wrong passwords go well past the limit of two, which must have no effect while the lockout
  // is off.
  SetLockout(0, 2);
  bool stillOpen = false;
  EXPECT_EQ(Prompt([&](HWND dlg) {
              WrongWithOk(dlg, 6);
              stillOpen = !Ended(dlg);
              Type(dlg, IDC_PASSWORD, L"1234");
            }),
            1);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(boxes_.size(), 6u);
  EXPECT_EQ(Security().lockedOut, 0u);
}

// A window below the prompt with the title bar's OK, counting what reaches it.
class OkProbe {
 public:
  OkProbe() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SbPromptOkProbe";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, L"SbPromptOkProbe", L"Below", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    SetActiveWindow(hwnd);
    // Gives this window the title bar's OK before the prompt opens, so a tap that outlives the
    // prompt has somewhere to go wrong.
    ShellShowOkButton(hwnd, true);
    oks = 0;
  }
  ~OkProbe() {
    DestroyWindow(hwnd);
    ShellResetForTesting();
  }
  HWND hwnd;
  static int oks;

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) ++oks;
    return DefWindowProcW(h, msg, wp, lp);
  }
};
int OkProbe::oks = 0;

void TapTitleBarOk() {
  uitest::Tap(ShellTitleBarWindow(), POINT{DeviceScreenWidth() - 15, kTitleBarHeight / 2});
}

// A letter password typed on the input panel alone; the OK the user taps
// right after the prompt took the password does not reach the window below.
TEST_F(PromptTest, LetterPasswordByTapsAndTheLateOkTapIsHarmless) {
  doc_.Close();
  // The old wallet has to go first: Open must create a new file under the letter password.
  DeleteFileW(path_.c_str());
  ASSERT_EQ(doc_.Open(std::u16string(reinterpret_cast<const char16_t*>(path_.c_str())), u"sample"),
            OpenResult::Created);
  doc_.Lock();
  // The hold on late OK taps is measured with this source, so real time spent pumping messages
  // cannot run it out. It is taken out again at the end of the test, before the object goes.
  ManualTickSource ticks;
  SetTickSourceForTesting(&ticks);
  OkProbe below;
  bool panelKeys = false;
  Driver driver([&](HWND dlg) {
    SetFocus(GetDlgItem(dlg, IDC_PASSWORD));
    // The last letter completes the password and ends the dialog during this call, so the OK tap
    // that follows is already late.
    panelKeys = uitest::TypeOnInputPanel(L"sample");
    TapTitleBarOk();  // on its way while the prompt closes
  });
  out_ = u"";
  EXPECT_EQ(PasswordPrompt(below.hwnd, &out_, &doc_, PROMPT_UNLOCK), 1);
  EXPECT_TRUE(panelKeys);
  EXPECT_EQ(out_, u"sample");
  uitest::PumpFor(100);
  EXPECT_EQ(OkProbe::oks, 0) << "the late tap closed the window below";
  // A moment later the OK is the window's own again.
  ticks.AdvanceMs(kOkTapHoldMs + 100);
  SetActiveWindow(below.hwnd);
  TapTitleBarOk();
  uitest::PumpFor(100);
  EXPECT_EQ(OkProbe::oks, 1);
  SetTickSourceForTesting(nullptr);
}

TEST_F(PromptTest, CountdownTurnsRedAndEndsThePromptAtZero) {
  std::wstring at11, at10, at1;
  COLORREF blue = 0, red = 0, caption = 0;
  bool openAt1 = false;
  EXPECT_EQ(Prompt([&](HWND dlg) {
              // After n ticks the display reads 31 - n at the points checked here: 0:11 after 20,
              // 0:10 after 21, 0:01 after 30. The 31st tick ends the prompt.
              Tick(dlg, kPromptTimerId, 20);
              at11 = Text(GetDlgItem(dlg, IDC_COUNTDOWN));
              blue = TextColourOf(dlg, IDC_COUNTDOWN);
              Tick(dlg, kPromptTimerId, 1);
              at10 = Text(GetDlgItem(dlg, IDC_COUNTDOWN));
              red = TextColourOf(dlg, IDC_COUNTDOWN);
              caption = TextColourOf(dlg, IDC_COUNTDOWN_CAPTION);
              Tick(dlg, kPromptTimerId, 9);
              at1 = Text(GetDlgItem(dlg, IDC_COUNTDOWN));
              openAt1 = !Ended(dlg);
              Tick(dlg, kPromptTimerId, 1);  // shows 0:00 and gives up
            }),
            0);
  EXPECT_EQ(at11, L"0:11");
  // A COLORREF is 0x00BBGGRR, so this is pure blue and 0x0000FF is pure red. The caption stays
  // blue while the digits turn red.
  EXPECT_EQ(blue, 0xFF0000u);
  EXPECT_EQ(at10, L"0:10");
  EXPECT_EQ(red, 0x0000FFu);
  EXPECT_EQ(caption, 0xFF0000u);
  EXPECT_EQ(at1, L"0:01");
  EXPECT_TRUE(openAt1);
  EXPECT_TRUE(boxes_.empty());
}

class NewPasswordTest : public PromptTest {
 protected:
  int Run(std::function<void(HWND)> script) {
    Driver driver(std::move(script));
    out_ = u"left over";
    int result = NewPasswordDialog(nullptr, &out_);
    shown_ = driver.shown();
    boxes_ = driver.boxes();
    return result;
  }
};

TEST_F(NewPasswordTest, RefusesEmptyAndDifferingEntriesThenTakesTheSame) {
  std::vector<bool> open;
  int limits[2] = {};
  int result = Run([&](HWND dlg) {
    limits[0] = static_cast<int>(SendDlgItemMessageW(dlg, IDC_PASSWORD, EM_GETLIMITTEXT, 0, 0));
    limits[1] = static_cast<int>(SendDlgItemMessageW(dlg, IDC_PASSWORD_AGAIN, EM_GETLIMITTEXT, 0, 0));
    // An empty first entry gives the empty message even if the second is filled. The other pairs
    // differ in case, in length, or by an empty second entry, and all count as mismatches.
    const wchar_t* pairs[][2] = {{L"", L""}, {L"", L"abc"}, {L"abc", L"ABC"}, {L"abc", L"abcd"}, {L"abc", L""}};
    for (auto& pair : pairs) {
      Type(dlg, IDC_PASSWORD, pair[0]);
      Type(dlg, IDC_PASSWORD_AGAIN, pair[1]);
      Press(dlg, IDOK);
      open.push_back(!Ended(dlg));
    }
    Type(dlg, IDC_PASSWORD, L"Secret 7");
    Type(dlg, IDC_PASSWORD_AGAIN, L"Secret 7");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out_, u"Secret 7");
  EXPECT_FALSE(InputPanelShown());
  EXPECT_EQ(open, std::vector<bool>(5, true));
  std::vector<std::wstring> expected = {ResString(IDS_ERR_PASSWORD_EMPTY), ResString(IDS_ERR_PASSWORD_EMPTY),
                                        ResString(IDS_ERR_PASSWORD_MISMATCH), ResString(IDS_ERR_PASSWORD_MISMATCH),
                                        ResString(IDS_ERR_PASSWORD_MISMATCH)};
  EXPECT_EQ(boxes_, expected);
  EXPECT_EQ(limits[0], kMaxPasswordLength);
  EXPECT_EQ(limits[1], kMaxPasswordLength);
}

TEST_F(NewPasswordTest, CancelGivesNothing) {
  EXPECT_EQ(Run([](HWND dlg) {
              // Both entries are valid and equal, so only Cancel can be the reason for the
              // refusal.
              Type(dlg, IDC_PASSWORD, L"abc");
              Type(dlg, IDC_PASSWORD_AGAIN, L"abc");
              Press(dlg, IDCANCEL);
            }),
            0);
  EXPECT_EQ(out_, u"left over");
}

TEST_F(NewPasswordTest, CountdownOfSixtySecondsTurnsRedAndEnds) {
  std::wstring first, at11, at10, at1;
  COLORREF blue = 0, red = 0;
  bool openAt1 = false;
  EXPECT_EQ(Run([&](HWND dlg) {
              // One tick shows 1:00, 50 show 0:11 and 60 show 0:01, so the 61st ends the dialog.
              // The two equal entries typed before it would have passed with OK.
              Tick(dlg, kNewPasswordTimerId, 1);
              first = Text(GetDlgItem(dlg, IDC_COUNTDOWN));
              Tick(dlg, kNewPasswordTimerId, 49);
              at11 = Text(GetDlgItem(dlg, IDC_COUNTDOWN));
              blue = TextColourOf(dlg, IDC_COUNTDOWN);
              Tick(dlg, kNewPasswordTimerId, 1);
              at10 = Text(GetDlgItem(dlg, IDC_COUNTDOWN));
              red = TextColourOf(dlg, IDC_COUNTDOWN);
              Tick(dlg, kNewPasswordTimerId, 9);
              at1 = Text(GetDlgItem(dlg, IDC_COUNTDOWN));
              openAt1 = !Ended(dlg);
              Type(dlg, IDC_PASSWORD, L"abc");
              Type(dlg, IDC_PASSWORD_AGAIN, L"abc");
              Tick(dlg, kNewPasswordTimerId, 1);  // time is up before OK
            }),
            0);
  EXPECT_EQ(first, L"1:00");
  EXPECT_EQ(at11, L"0:11");
  EXPECT_EQ(blue, 0x990000u);
  EXPECT_EQ(at10, L"0:10");
  EXPECT_EQ(red, 0x0000FFu);
  EXPECT_EQ(at1, L"0:01");
  EXPECT_TRUE(openAt1);
}

// With SB_SCREENSHOT_OUT naming a PNG file, shows the prompt with two digits
// typed and 25 seconds left, and saves the device screen there.
TEST_F(PromptTest, SavesAScreenshotWhenAsked) {
  wchar_t out[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"SB_SCREENSHOT_OUT", out, MAX_PATH);
  // The call returns 0 for an unset variable and the size it needs when the buffer is too short.
  // Neither leaves a usable path.
  if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "SB_SCREENSHOT_OUT not set";
  bool saved = false;
  Prompt([&](HWND dlg) {
    Press(dlg, IDC_KEY_1);
    Press(dlg, IDC_KEY_2);
    Tick(dlg, kPromptTimerId, 5);
    // The script runs inside a timer callback, so paint messages need a loop of their own before
    // the screen is saved.
    uitest::PumpFor(300);
    saved = uitest::SaveDeviceScreenPng(out);
  });
  EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace sb
