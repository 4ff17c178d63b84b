// The loopback IrDA contract (beam/loopback.h) over POSIX sockets, for the
// command line and the native tests: one LoopbackDevice names the meeting
// folder, the device id and name; PosixConnector and PosixListener are the
// beam roles' transports on it.
//
// Ownership: each object owns its sockets and its peer file, closed and
// removed by its destructor. Threads: as BeamStream (beam/stream.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "beam/loopback.h"
#include "beam/stream.h"

namespace sb {

struct LoopbackDevice {
  std::string folder;
  uint32_t id = 0;
  std::string name;
};

// The device of this process from the environment. False (with a message)
// when the folder cannot be made or is not safe to use.
bool LoopbackDeviceFromEnvironment(LoopbackDevice* out, std::string* error);
// Makes the folder (owner-only) and checks it: a real folder, ours, not
// writable by others (one of ours only readable by others is narrowed).
bool PrepareMeetingFolder(const std::string& folder, std::string* error);
// The other devices listening on `service`, in file-name order, live ones only.
struct LoopbackPeer {
  uint32_t id;
  std::string name;
  int port;
  LoopbackKey key;
};
std::vector<LoopbackPeer> DiscoverLoopbackPeers(const LoopbackDevice& self, const std::string& service);

class PosixStream : public BeamStream {
 public:
  explicit PosixStream(int fd) : fd_(fd) {}
  ~PosixStream() override;
  int Send(const uint8_t* data, size_t n, int* error) override;
  int RecvWithin(uint8_t* data, size_t n, int ms, int* error) override;
  void Shutdown() override;
  int fd() const { return fd_; }

 private:
  int fd_;
  int timeoutMs_ = -1;  // the receive time-out set on the socket, -1 none yet
  std::atomic<bool> shut_{false};
};

class PosixConnector : public BeamConnector {
 public:
  PosixConnector(const LoopbackDevice& device, const std::string& service) : device_(device), service_(service) {}
  bool Open(int* error) override;
  uint32_t Discover(uint32_t* firstId) override;
  bool Connect(uint32_t deviceId, int* error) override;
  BeamStream* Stream() override { return stream_.get(); }
  void Shutdown() override;

 private:
  LoopbackDevice device_;
  std::string service_;
  std::mutex m_;
  std::unique_ptr<PosixStream> stream_;  // the socket, from Open on
  bool shut_ = false;
  std::vector<LoopbackPeer> found_;  // the last discovery's devices, and when
  std::chrono::steady_clock::time_point foundAt_{};
};

class PosixListener : public BeamListener {
 public:
  PosixListener(const LoopbackDevice& device, const std::string& service) : device_(device), service_(service) {}
  ~PosixListener() override;
  bool Open(ListenStep* failed, int* error) override;
  bool SetNonBlocking(int* error) override;
  int TryAccept(int* error) override;
  void WaitForConnection(int ms) override;
  BeamStream* Connection() override { return connection_.get(); }
  void CloseListening() override;
  void Shutdown() override;
  // The published peer file (empty before Open).
  const std::string& PeerFile() const { return peerFile_; }

 private:
  LoopbackDevice device_;
  std::string service_;
  std::mutex m_;
  int listenFd_ = -1;
  std::string peerFile_;
  int lockFd_ = -1;  // the peer file, holding its live lock
  LoopbackKey key_{};  // written into the peer file
  // Accepted, not proved yet: each with its proof and the time it may take.
  struct Pending {
    int fd = -1;
    std::unique_ptr<LoopbackProofListener> proof;
    std::chrono::steady_clock::time_point since, until;
  };
  std::vector<Pending> pending_;
  std::unique_ptr<PosixStream> connection_;
  bool shut_ = false;
};

// The two ends of the proof on a connected blocking or non-blocking socket,
// each within `ms`. ProveToListener with `full` false stops once the
// listener has proved itself (a discovery probe, which then closes).
bool ProveToListener(int fd, const LoopbackKey& key, int ms, bool full);
bool ProveToConnector(int fd, const LoopbackKey& key, int ms);

// A Winsock-style error number for errno.
int BeamErrorFromErrno(int e);

}  // namespace sb
