#include "ui/activity.h"

#include "platform/device_paths.h"

namespace sb {

namespace {

// Process-wide as the user's input is: it reaches every window of the process
// through one message loop or a modal dialog's, on the one UI thread.
SYSTEMTIME g_lastActivity = {};

int64_t FileTime100ns(const SYSTEMTIME& t) {
  FILETIME ft = {};
  if (!SystemTimeToFileTime(&t, &ft)) return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace

void NoteActivity() { DeviceSystemTime(&g_lastActivity); }

SYSTEMTIME LastActivity() { return g_lastActivity; }

bool NoteInputActivity(const MSG& msg) {
  // A pointer passing over the screen is no action; a stylus dragging is.
  bool drag = msg.message == WM_MOUSEMOVE && (msg.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON));
  bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
               (msg.message > WM_MOUSEMOVE && msg.message <= WM_MOUSELAST) || drag;
  if (input) NoteActivity();
  return input;
}

int64_t IdleMinutes() {
  SYSTEMTIME now;
  DeviceSystemTime(&now);
  const int64_t diff = FileTime100ns(now) - FileTime100ns(g_lastActivity);
  constexpr int64_t kMinute = 600000000;  // in 100 ns
  // Rounded down, not toward zero: a clock set back before the last action,
  // even by seconds, gives a negative idle time, which the lock takes as past
  // its limit.
  return diff >= 0 ? diff / kMinute : -((-diff + kMinute - 1) / kMinute);
}

}  // namespace sb
