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

// The device's documents folder (special folder 5), found where the
// program's device layer finds it: the device root's "My Documents" when
// SAFEBINDER_DEVICE_ROOT is set, else the shell's special folder. No
// trailing backslash; empty when there is none.
std::wstring DocumentsFolder();

// Sets the program's "File" value to `walletPath` (created as needed).
void WriteFileSetting(const std::wstring& walletPath);

// Removes the program's key under both roots, each root's maker key when it
// has no other product left, and the installer's record.
void RemoveProgramKeys();

}  // namespace sbsetup
