// The registry names the install hooks and the installer host share with
// the program: its settings key under local machine (and the same key under
// the current user), its maker's key above it, the "File" value the hooks
// set, and the installer's record under "Software\Apps". One list, so the
// hooks, the installer's undo and its record cannot drift apart.
//
// Key paths are relative to their root: the desktop registry refuses a
// leading backslash (ERROR_BAD_PATHNAME), where the device's accepts one.
// Header-only, names alone. Threads: any.
#pragma once

namespace sbsetup {

constexpr wchar_t kSoftwareKey[] = L"Software";
constexpr wchar_t kMakerName[] = L"Halcyon Forge, Inc.";
constexpr wchar_t kMakerKey[] = L"Software\\Halcyon Forge, Inc.";
constexpr wchar_t kProductName[] = L"Safebinder Max";
constexpr wchar_t kProgramKey[] = L"Software\\Halcyon Forge, Inc.\\Safebinder Max";
constexpr wchar_t kFileValue[] = L"File";
constexpr wchar_t kAppsKey[] = L"Software\\Apps";
constexpr wchar_t kInstallRecordName[] = L"Halcyon Forge, Inc. Safebinder Max";
constexpr wchar_t kInstallRecordKey[] = L"Software\\Apps\\Halcyon Forge, Inc. Safebinder Max";

}  // namespace sbsetup
