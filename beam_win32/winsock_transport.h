// The beam roles' transports on Winsock with IrDA addresses: the sender's
// connector, the receiver's listener and their connected stream, all through
// the device layer's loopback IrDA (platform/irda.h). The socket library must
// be started (WSAStartup) while they are used.
//
// Ownership: each owns its sockets and closes them when it goes (or on
// Close); Shutdown only wakes and ends their use, from any thread.
// Threads: as BeamStream (beam/stream.h).
#pragma once

#include <winsock2.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "beam/stream.h"

namespace sb {

class WinsockStream : public BeamStream {
 public:
  explicit WinsockStream(SOCKET s) : s_(s) {}
  ~WinsockStream() override;
  int Send(const uint8_t* data, size_t n, int* error) override;
  int RecvWithin(uint8_t* data, size_t n, int ms, int* error) override;
  void Shutdown() override;
  SOCKET Socket() const { return s_; }

 private:
  SOCKET s_;
  int timeoutMs_ = -1;  // the receive time-out set on the socket, -1 none yet
  std::atomic<bool> shut_{false};
};

class WinsockConnector : public BeamConnector {
 public:
  bool Open(int* error) override;
  uint32_t Discover(uint32_t* firstId) override;
  bool Connect(uint32_t deviceId, int* error) override;
  BeamStream* Stream() override { return stream_.get(); }
  void Shutdown() override;
  // Closes the socket (after the workers have ended).
  void Close();

 private:
  std::mutex m_;
  std::unique_ptr<WinsockStream> stream_;
  bool shut_ = false;
};

class WinsockListener : public BeamListener {
 public:
  ~WinsockListener() override;
  bool Open(ListenStep* failed, int* error) override;
  bool SetNonBlocking(int* error) override;
  int TryAccept(int* error) override;
  void WaitForConnection(int ms) override;
  BeamStream* Connection() override { return connection_.get(); }
  void CloseListening() override;
  void Shutdown() override;
  void Close();

 private:
  std::mutex m_;
  SOCKET listen_ = INVALID_SOCKET;
  std::unique_ptr<WinsockStream> connection_;
  bool shut_ = false;
};

}  // namespace sb
