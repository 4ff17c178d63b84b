// The phone library: "phone.dll" with its "PhoneMakeCall", bound by name at
// run time and absent by default (tests/win/fakephone builds a stand-in).
//
// The request is the platform's record: a size, flags and four text
// pointers. On the device it is 24 bytes; in this 64-bit build the pointers
// make it 40, so set size to sizeof(PhoneCallRequest). The fake refuses a
// smaller size. Returns 0 on success, nonzero on failure.
#pragma once

#include <windows.h>

namespace sb {

struct PhoneCallRequest {
  DWORD size;
  DWORD flags;             // 1: the phone's default behaviour
  const wchar_t* destination;
  const wchar_t* appName;
  const wchar_t* calledParty;
  const wchar_t* comment;
};

constexpr DWORD kPhoneCallDefault = 1;
constexpr char kPhoneMakeCallName[] = "PhoneMakeCall";
constexpr wchar_t kPhoneLibraryName[] = L"phone.dll";

using PhoneMakeCallFn = LONG(WINAPI*)(PhoneCallRequest* request);

// An export of a loaded module as a typed function pointer (null if absent).
template <typename Fn>
Fn ModuleFunction(HMODULE module, const char* name) {
  FARPROC p = module ? GetProcAddress(module, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

}  // namespace sb
