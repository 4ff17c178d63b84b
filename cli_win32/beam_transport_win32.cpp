// The Windows build of the command line does not beam: the program does,
// through the device layer's loopback IrDA.
#include "cli/beam_transport.h"

namespace sb {
namespace cli {

bool MakeBeamTransport(bool, const std::string&, BeamTransport*, std::string* error) {
  *error = "beaming needs the Linux build of safebinder-cli";
  return false;
}

bool BeamFreeStorage(uint64_t*) { return false; }

}  // namespace cli
}  // namespace sb
