// Message boxes on the device screen: a long text wraps inside a box no wider
// than the screen, with every part of the box on the screen.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/device_screen.h"
#include "platform/message_box.h"
#include "tests/win/harness/ui_harness.h"

namespace {

// Opens message boxes through DeviceMessageBox and checks how they are laid out. Each test
// registers a callback with a DialogAnswerer before the call that blocks; while the box is up, the
// callback runs Measure, which copies the rectangles and the close-box style into a Seen and then
// dismisses the box. The expectations read that Seen after the call has returned, when the window
// can no longer be asked.
struct Seen {
  RECT box{};
  RECT text{};
  RECT button{};
  // Starts as true, so a box that was not measured cannot pass for one without a close box.
  bool closeBox = true;
  bool found = false;
};

void Measure(HWND box, Seen* seen) {
  seen->found = true;
  seen->closeBox = (GetWindowLongPtrW(box, GWL_STYLE) & WS_SYSMENU) != 0;
  GetWindowRect(box, &seen->box);
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(c, cls, 16);
    RECT r;
    GetWindowRect(c, &r);

    // The icon is a Static control too, so it is left out by its type bits; otherwise its
    // rectangle could replace that of the text.
    if (lstrcmpiW(cls, L"Button") == 0) seen->button = r;
    else if (lstrcmpiW(cls, L"Static") == 0 && (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
      seen->text = r;
  }
  // Posted, not sent, so the box handles it after this callback has returned. IDOK is then the
  // value the blocked call returns.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// Shared edges count as inside: a box from 0 to 240 fits a screen from 0 to 240.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

TEST(PlatformMessageBox, LongTextWrapsInsideTheDeviceScreen) {
  const std::wstring text =
      L"Welcome to the wallet: a long first sentence that the desktop would lay out on one wide line, "
      L"far past the right edge of a handheld screen, followed by a second sentence to wrap as well.";
  for (UINT icon : {0u, static_cast<UINT>(MB_ICONINFORMATION)}) {
    Seen seen;
    sb::uitest::DialogAnswerer answer;
    answer.OnText(L"Welcome to the wallet", [&](HWND box) { Measure(box, &seen); });
    EXPECT_EQ(sb::DeviceMessageBox(nullptr, text.c_str(), L"Welcome", MB_OK | icon), IDOK);
    ASSERT_TRUE(seen.found);
    RECT screen = sb::DeviceScreenRect();
    EXPECT_TRUE(Inside(seen.box, screen)) << "box " << seen.box.left << "," << seen.box.right;
    EXPECT_TRUE(Inside(seen.text, seen.box));
    EXPECT_TRUE(Inside(seen.button, seen.box));
    EXPECT_GT(seen.text.bottom - seen.text.top, 30) << "the text wraps onto several lines";
    EXPECT_GE(seen.button.top, seen.text.bottom) << "the button sits below the text";
    EXPECT_FALSE(seen.closeBox) << "no desktop close box in the caption";
  }
}

TEST(PlatformMessageBox, ShortTextKeepsItsSizeAndIsCentredOnTheScreen) {
  Seen seen;
  sb::uitest::DialogAnswerer answer;
  answer.OnText(L"Saved.", [&](HWND box) { Measure(box, &seen); });
  EXPECT_EQ(sb::DeviceMessageBox(nullptr, L"Saved.", L"Note", MB_OK), IDOK);
  ASSERT_TRUE(seen.found);
  RECT screen = sb::DeviceScreenRect();
  EXPECT_TRUE(Inside(seen.box, screen));
  const int centre = (seen.box.left + seen.box.right) / 2;
  EXPECT_NEAR(centre, (screen.left + screen.right) / 2, 2);
}

TEST(PlatformMessageBox, TextStartsAtTheLeftMarginWithoutAnIconAndBesideOneWithIt) {
  for (UINT icon : {0u, static_cast<UINT>(MB_ICONEXCLAMATION)}) {
    Seen seen;
    sb::uitest::DialogAnswerer answer;
    answer.OnText(L"Please enter a password.", [&](HWND box) { Measure(box, &seen); });
    EXPECT_EQ(sb::DeviceMessageBox(nullptr, L"Please enter a password.", L"Error", MB_OK | icon), IDOK);
    ASSERT_TRUE(seen.found);
    // Both rectangles are in screen coordinates, so the difference includes the frame of the box
    // as well as its margin.
    const int indent = seen.text.left - seen.box.left;
    if (icon) EXPECT_GT(indent, 32 + 8) << "beside the icon";
    else EXPECT_LE(indent, 8 + 4) << "no room kept for a missing icon";
    EXPECT_TRUE(Inside(seen.text, seen.box));
    EXPECT_LE(seen.box.right - seen.box.left, sb::DeviceScreenWidth());
  }
}

}  // namespace
