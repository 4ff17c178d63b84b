// The bodies of the beam fuzz targets, shared by the libFuzzer programs and
// by the ordinary test that replays their corpora (tests/native/beam).
//
// Each takes any bytes and must neither crash nor trip a sanitizer; a broken
// invariant aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sbfuzz {

// A sender's bytes, cut into pieces by the input's first bytes, fed to the
// receiving state machine with a sink that may run out of storage or fail.
void FuzzBeamReceive(const uint8_t* data, size_t size);
// A received card file: checked, and when it passes, stored in a wallet
// (plain or protected category) and read back.
void FuzzBeamCardFile(const uint8_t* data, size_t size);

}  // namespace sbfuzz
