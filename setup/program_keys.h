// The program's registry keys and the one setting the hooks write.
//
// The hooks share only names with the program: its settings key
// "Software\Halcyon Forge, Inc.\Safebinder Max" under local machine, its
// "File" value, the same key under the current user (removed too), and the
// installer's record under "Software\Apps". Every registry failure is
// ignored. Threads: the installer's thread.
#pragma once

#include <string>

namespace sbsetup {

constexpr wchar_t kSampleWalletName[] = L"SampleWallet.wal";

// The device's documents folder, found as the program's device layer finds
// it (platform/device_folders.h): the device root's "My Documents" when
// SAFEBINDER_DEVICE_ROOT is set, else the shell's documents folder. No
// trailing backslash.
std::wstring DocumentsFolder();

// Sets the program's "File" value to `walletPath` (created as needed).
void WriteFileSetting(const std::wstring& walletPath);

// Removes the program's key under both roots, each root's maker key when it
// has no other product left, and the installer's record.
void RemoveProgramKeys();

}  // namespace sbsetup
