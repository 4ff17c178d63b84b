// libFuzzer entry point; the body is sbfuzz::FuzzBeamReceive (fuzz_beam_targets.h).
#include "tests/fuzz/fuzz_beam_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sbfuzz::FuzzBeamReceive(data, size);
  return 0;
}
