/*
 * Builds the connector or the listener for one beam direction from the loopback device the
 * environment describes, and remembers the storage folder so that BeamFreeStorage, which takes no
 * folder, can measure it later.
 */
#include <sys/statvfs.h>

#include <cstdlib>
#include <string>

#include "beam/loopback.h"
#include "beam/posix/loopback_posix.h"
#include "beam/protocol.h"
#include "cli/beam_transport.h"

namespace sb {
namespace cli {
namespace {

std::string g_storageFolder = ".";

}  // namespace

bool MakeBeamTransport(bool receive, const std::string& storageFolder, BeamTransport* out, std::string* error) {
  LoopbackDevice device;
  if (!LoopbackDeviceFromEnvironment(&device, error)) return false;
  g_storageFolder = storageFolder.empty() ? "." : storageFolder;
  if (receive)
    out->listener.reset(new PosixListener(device, kBeamServiceName));
  else
    out->connector.reset(new PosixConnector(device, kBeamServiceName));
  return true;
}

bool BeamFreeStorage(uint64_t* bytes) {
  struct statvfs st;
  if (statvfs(g_storageFolder.c_str(), &st) != 0) return false;
  // f_bavail counts units of f_frsize; the cast makes the product 64 bits wide.
  uint64_t free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  const char* cap = std::getenv("SAFEBINDER_DEVICE_FREE");
  if (cap && *cap) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(cap, &end, 10);
    // The cap can only lower the figure, and a text with anything after its digits, such as
    // "100x", is ignored.
    if (end && *end == 0 && v < free) free = v;
  }
  *bytes = free;
  return true;
}

}  // namespace cli
}  // namespace sb
