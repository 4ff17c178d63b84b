/*
 * Answers the version and platform questions from one environment value, falling back to the
 * defaults as a whole: a malformed value never changes just one of the two.
 */
#include "platform/device_info.h"

#include <windows.h>

#include <cwchar>

namespace sb {

namespace {

constexpr int kDefaultMajor = 3;
constexpr wchar_t kDefaultType[] = L"PocketPC";

// "MAJOR:TYPE" from the environment; false when absent or malformed.
bool ReadOverride(int* major, std::wstring* type) {
  wchar_t buf[128];
  DWORD n = GetEnvironmentVariableW(L"SAFEBINDER_PLATFORM", buf, 128);
  if (n == 0 || n >= 128) return false;
  wchar_t* colon = wcschr(buf, L':');
  if (!colon || colon == buf) return false;
  *colon = 0;
  wchar_t* end = nullptr;
  long v = wcstol(buf, &end, 10);
  // The whole part before the first colon must be a number from 1 to 99: "4:PocketPC" gives 4 and
  // "PocketPC", "4x:PocketPC" is refused, and "4:" passes with an empty type.
  if (*end || v < 1 || v > 99) return false;
  *major = static_cast<int>(v);
  *type = colon + 1;
  return true;
}

}  // namespace

int DeviceOsMajorVersion() {
  int major = kDefaultMajor;
  std::wstring type;
  return ReadOverride(&major, &type) ? major : kDefaultMajor;
}

std::wstring DevicePlatformType() {
  int major = 0;
  std::wstring type;
  return ReadOverride(&major, &type) ? type : std::wstring(kDefaultType);
}

bool DeviceIsPocketPc3() { return DeviceOsMajorVersion() == 3 && DevicePlatformType() == kDefaultType; }

}  // namespace sb
