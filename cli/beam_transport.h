// The command line's way onto the loopback IrDA contract (beam/loopback.h):
// the sender's connector, the receiver's listener, and the free storage a
// receiver reports. beam_transport_posix.cpp serves Linux; the Windows build
// of the command line has no transport (the program beams there).
//
// Failure: false with a one-line reason. Threads: the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "beam/stream.h"

namespace sb {
namespace cli {

struct BeamTransport {
  std::unique_ptr<BeamConnector> connector;  // for a sender
  std::unique_ptr<BeamListener> listener;    // for a receiver
};

// `storageFolder` is where a received card ends up (the wallet's folder);
// its free storage, capped by SAFEBINDER_DEVICE_FREE, is what the receiver
// reports.
bool MakeBeamTransport(bool receive, const std::string& storageFolder, BeamTransport* out, std::string* error);
bool BeamFreeStorage(uint64_t* bytes);

}  // namespace cli
}  // namespace sb
