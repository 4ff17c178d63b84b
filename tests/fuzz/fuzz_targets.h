// The bodies of the fuzz targets, shared by the libFuzzer programs and by
// the ordinary test that replays the committed corpora and every input that
// once crashed one of them (tests/fixtures/crashes/<target>/).
//
// Each takes any bytes and must neither crash nor trip a sanitizer. All files
// live in a simulated file system in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sbfuzz {

// A wallet: open it, walk and list it, read every card (with the test
// password when it fits) and look up its fields; then a few changes.
void FuzzWallet(const uint8_t* data, size_t size);
// A custom card forms file, parsed in memory and loaded from a file.
void FuzzForms(const uint8_t* data, size_t size);
// A clipboard block: decode it, make its text form, paste it into a wallet.
void FuzzClipboard(const uint8_t* data, size_t size);
// A damaged wallet: the recovery copy of it, then the copy opened and read.
void FuzzRecovery(const uint8_t* data, size_t size);
// Journal bytes beside a wallet, opened through the real Open. The first
// byte picks the wallet (as before a cut removal, torn by it, as after it,
// another wallet) and whether the rest replaces the removal's own journal or
// is written into it at the offset of the next two bytes. The wallet must
// open or be refused, and stay as it was unless the journal rolled it back.
void FuzzJournal(const uint8_t* data, size_t size);

}  // namespace sbfuzz
