// Device paths and the device clock.
//
// Device-absolute paths ("\temp", "\" for the file picker's walk, "\My
// Documents\x.wal") resolve under the device root: the folder named by the
// environment variable SAFEBINDER_DEVICE_ROOT, else the Windows user's
// profile folder. "\My Documents" is the documents folder: the root's "My
// Documents" when SAFEBINDER_DEVICE_ROOT is set, else CSIDL_PERSONAL (both
// found by platform/device_folders.h, which the install hooks share). Other
// paths (with a drive, UNC, or relative) are host paths and pass unchanged.
// A device path with a ".." part, a drive colon or a character a file name
// cannot hold is refused (empty result), so no device path leads outside
// the root. Threads: any.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace sb {

std::wstring DeviceRoot();          // no trailing backslash
std::wstring DocumentsFolder();     // no trailing backslash
bool IsDevicePath(const wchar_t* path);

// The host path of a device path, a host path unchanged, or empty when refused.
std::wstring ResolveDevicePath(const wchar_t* path);

// The device path ("\..." ) of a host path under the root, or empty.
std::wstring DevicePathFromHost(const wchar_t* hostPath);

// The clock seam: "now" and the tick count for everything that measures
// idle time (the automatic lock). Threads: any; swap it only while no other
// thread reads it.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual void SystemTimeNow(SYSTEMTIME* utc) = 0;  // UTC, like GetSystemTime
  virtual uint32_t TickCount() = 0;                 // milliseconds, like GetTickCount
};

void DeviceSystemTime(SYSTEMTIME* utc);
void DeviceLocalTime(SYSTEMTIME* local);  // the seam's now in local time
uint32_t DeviceTickCount();

// Null restores the real clock. Not owned.
void SetTickSourceForTesting(TickSource* source);

// A clock for tests: starts at the given UTC time (or the real now), moves
// only when told.
class ManualTickSource : public TickSource {
 public:
  ManualTickSource();
  explicit ManualTickSource(const SYSTEMTIME& start);
  void SystemTimeNow(SYSTEMTIME* utc) override;
  uint32_t TickCount() override;
  void AdvanceMs(int64_t ms);  // negative moves it back, like a clock set back
 private:
  int64_t fileTime100ns_;
  uint32_t ticks_;
};

}  // namespace sb
