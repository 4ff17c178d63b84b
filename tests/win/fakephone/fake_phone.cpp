// A stand-in for the device's phone.dll: PhoneMakeCall records the call
// instead of dialing. Tests read the record through the FakePhone_ exports.
#include <windows.h>

#include <cwchar>

#include "platform/phone.h"

namespace {
LONG g_calls = 0;
wchar_t g_lastDestination[256];
DWORD g_lastFlags = 0;
}  // namespace

extern "C" {

__declspec(dllexport) LONG WINAPI PhoneMakeCall(sb::PhoneCallRequest* request) {
  if (!request || request->size < sizeof(sb::PhoneCallRequest) || !request->destination) return 1;
  ++g_calls;
  g_lastFlags = request->flags;
  wcsncpy(g_lastDestination, request->destination, 255);
  g_lastDestination[255] = 0;
  return 0;
}

__declspec(dllexport) LONG WINAPI FakePhone_CallCount() { return g_calls; }
__declspec(dllexport) DWORD WINAPI FakePhone_LastFlags() { return g_lastFlags; }

__declspec(dllexport) const wchar_t* WINAPI FakePhone_LastDestination() { return g_lastDestination; }

__declspec(dllexport) void WINAPI FakePhone_Reset() {
  g_calls = 0;
  g_lastFlags = 0;
  g_lastDestination[0] = 0;
}

}  // extern "C"
