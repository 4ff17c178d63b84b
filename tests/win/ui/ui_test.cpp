// The shared Win32 services under Wine: owners free exactly once, state
// attached to a control goes with it, and only input counts as activity.
#include <windows.h>
#include <commctrl.h>

#include <utility>

#include "gtest/gtest.h"
#include "platform/device_paths.h"
#include "ui/activity.h"
#include "ui/owners.h"
#include "ui/window_state.h"

namespace sb {
namespace {

// ---- Owners ----------------------------------------------------------------

int g_freed = 0;
// Stands in for a real handle type: handles are addresses of local variables that nobody has to
// free, so Free only counts its calls.
struct CountingTraits {
  using Handle = int*;
  static int* Empty() { return nullptr; }
  static void Free(int*) { ++g_freed; }
};
using CountingOwner = UniqueHandle<CountingTraits>;

// The count runs 0, 1, 2 and stays there: resetting to the same handle frees nothing, resetting to
// &b frees &a, the move frees nothing, the move assignment frees the &a held by its target, and
// the release leaves no owner holding a handle at the end of the scope.
TEST(Owners, FreeOnceThroughResetMoveAndScope) {
  int a = 0, b = 0;
  g_freed = 0;
  {
    CountingOwner owner(&a);
    owner.reset(&a);  // the same handle again is no new one
    EXPECT_EQ(g_freed, 0);
    owner.reset(&b);
    EXPECT_EQ(g_freed, 1) << "the old handle goes when a new one comes";
    CountingOwner moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.get(), &b);
    CountingOwner assigned(&a);
    assigned = std::move(moved);
    EXPECT_EQ(g_freed, 2) << "assignment frees what the target held";
    EXPECT_EQ(assigned.release(), &b);
  }
  EXPECT_EQ(g_freed, 2) << "a released handle is not freed";
}

TEST(Owners, RealHandlesAreFreedAndSelectionsRestored) {
  HBRUSH brush = nullptr;
  {
    BrushOwner owner(CreateSolidBrush(RGB(1, 2, 3)));
    brush = owner.get();
    ASSERT_NE(brush, nullptr);
    // Declared after the brush's owner and so destroyed before it: the device context is gone by
    // the time the brush is deleted.
    MemoryDcOwner dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BRUSH);
    {
      // The inner scope puts the former brush back while the owner still holds its own. GDI does
      // not delete a brush that is selected into a device context.
      SelectedObject selected(dc.get(), brush);
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), brush);
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), before);
  }
  EXPECT_EQ(GetObjectType(brush), 0u) << "the brush is deleted with its owner";

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  { RegKeyOwner owner(key); }
  DWORD subkeys = 0;
  // Asks through the raw copy of the handle, which must no longer work once the owner has gone out
  // of scope.
  EXPECT_NE(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS)
      << "the key is closed with its owner";
}

// ---- State of a control --------------------------------------------------------

int g_stateLive = 0;
// Counts its live objects, so the test can see the state being deleted without touching a pointer
// that may be dead.
struct ProbeState {
  ProbeState() { ++g_stateLive; }
  ~ProbeState() { --g_stateLive; }
  void Observe(HWND, UINT msg, WPARAM, LPARAM) {
    // A private message that a static control is not sent on its own, so the count holds just what
    // the test sends.
    if (msg == WM_USER + 7) ++seen;
  }
  int seen = 0;
};
struct OtherState {
  void Observe(HWND, UINT, WPARAM, LPARAM) {}
};

TEST(WindowState, RidesOnTheControlAndGoesWithIt) {
  g_stateLive = 0;
  HWND control = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(WindowStateOf<ProbeState>(control, 1), nullptr);
  ProbeState* state = AttachWindowState<ProbeState>(control, 1);
  ASSERT_NE(state, nullptr);
  // A second state of another type under another id; the first must still be found and still see
  // each message once.
  ASSERT_NE(AttachWindowState<OtherState>(control, 2), nullptr);
  EXPECT_EQ(WindowStateOf<ProbeState>(control, 1), state);
  SendMessageW(control, WM_USER + 7, 0, 0);
  SendMessageW(control, WM_USER + 7, 0, 0);
  EXPECT_EQ(state->seen, 2);
  EXPECT_EQ(g_stateLive, 1);
  // The state dies with the window, so `state` must not be used from here on.
  DestroyWindow(control);
  EXPECT_EQ(g_stateLive, 0) << "deleted when the control goes";
  EXPECT_EQ(WindowStateOf<ProbeState>(nullptr, 1), nullptr);
}

// ---- Activity ------------------------------------------------------------------

TEST(Activity, OnlyInputMessagesStampTheLastAction) {
  // Time moves only when the test advances it, so a minute passes without waiting.
  ManualTickSource clock;
  SetTickSourceForTesting(&clock);
  NoteActivity();
  struct Case {
    UINT message;
    WPARAM wParam;
    bool input;
  } cases[] = {
      {WM_KEYDOWN, 'A', true},  {WM_CHAR, 'a', true},      {WM_LBUTTONDOWN, MK_LBUTTON, true},
      {WM_LBUTTONUP, 0, true},  {WM_RBUTTONDOWN, 0, true}, {WM_MOUSEMOVE, MK_LBUTTON, true},
      {WM_MOUSEMOVE, 0, false}, {WM_PAINT, 0, false},      {WM_TIMER, 1, false},
      {WM_COMMAND, 1, false},
  };
  for (const Case& c : cases) {
    // Each message comes a minute after an action: only input starts the
    // idle time again.
    NoteActivity();
    // 60000 ms is one whole minute: IdleMinutes gives 1 if the message was ignored and 0 if it
    // stamped the time anew.
    clock.AdvanceMs(60000);
    MSG msg = {};
    msg.message = c.message;
    msg.wParam = c.wParam;
    EXPECT_EQ(NoteInputActivity(msg), c.input) << c.message;
    EXPECT_EQ(IdleMinutes(), c.input ? 0 : 1) << c.message;
  }
  // The clock is a local variable, so it has to be taken out before the test returns. The loop
  // uses EXPECT, not ASSERT, so a failed case cannot return past this line.
  SetTickSourceForTesting(nullptr);
}

}  // namespace
}  // namespace sb
