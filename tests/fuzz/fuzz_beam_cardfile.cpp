// libFuzzer entry point; the body is sbfuzz::FuzzBeamCardFile (fuzz_beam_targets.h).
#include "tests/fuzz/fuzz_beam_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sbfuzz::FuzzBeamCardFile(data, size);
  return 0;
}
