// libFuzzer entry point: the picture and wave header checks in front of the
// decoder and the sound call, and a stored attachment's own length. Each
// must read only inside the bytes it is given, whatever they claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "card_model/media/stored_size.h"
#include "platform/media_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
  sb::PictureProbe probe;
  if (sb::ProbePicture(p, bytes.size(), &probe) && (probe.width == 0 || probe.height == 0)) __builtin_trap();
  sb::ProbeWave(p, bytes.size());
  if (sb::OriginalFileSize(p, bytes.size()) > bytes.size()) __builtin_trap();
  return 0;
}
