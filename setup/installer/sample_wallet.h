// The sample wallet the installation package places in the documents
// folder: a few categories and cards of several types, made with the
// program's own store, protected by the package's sample password.
// Threads: any (one wallet at a time).
#pragma once

#include <string>

namespace sbinstall {

// Creates the wallet at `path`, which must not exist yet. False when it
// cannot be made whole; a wallet this call began is removed again, and a
// file that was there already is never touched.
bool MakeSampleWallet(const std::wstring& path, const std::wstring& password);

}  // namespace sbinstall
