// libFuzzer entry point; the body is sbfuzz::FuzzJournal (fuzz_targets.h).
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sbfuzz::FuzzJournal(data, size);
  return 0;
}
