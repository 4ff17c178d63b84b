// libFuzzer entry point; the body is sbfuzz::FuzzCardModel (fuzz_card_model_target.h).
#include "tests/fuzz/fuzz_card_model_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sbfuzz::FuzzCardModel(data, size);
  return 0;
}
