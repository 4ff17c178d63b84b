// What the beam roles need from a transport: a connected byte stream, the
// sender's way to find and reach a device, and the receiver's listening
// socket. The program serves them with Winsock over the device layer's
// loopback IrDA (beam_win32/), the command line with POSIX sockets
// (beam/posix/), the tests with socket pairs.
//
// Error numbers are Winsock's on every host, so that the roles' tables read
// the same everywhere: kBeamWouldBlock (10035) and kBeamConnectionReset
// (10054) are the two the roles tell apart; any other is reported as is.
//
// Threads: a stream is used by one reading and one sending thread at a time;
// Shutdown may come from any thread at any moment and more than once, and
// wakes every call that waits. Closing the handle is left to the destructor,
// which runs once no worker uses the object any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sb {

constexpr int kBeamWouldBlock = 10035;
constexpr int kBeamConnectionReset = 10054;

class BeamStream {
 public:
  virtual ~BeamStream() = default;
  // Sends the n bytes as one send operation: n, or -1 with *error set.
  virtual int Send(const uint8_t* data, size_t n, int* error) = 0;
  // Up to n bytes, waiting up to `ms` (at least 1) for the first: the count,
  // 0 when the peer closed, -1 with *error set (kBeamWouldBlock when nothing
  // came in time). One blocking receive with the socket's own time-out, not a
  // wait and a receive (two system calls per answer); Shutdown wakes it.
  virtual int RecvWithin(uint8_t* data, size_t n, int ms, int* error) = 0;
  virtual void Shutdown() = 0;
};

// The sending side: one socket, a device search, a connection.
class BeamConnector {
 public:
  virtual ~BeamConnector() = default;
  virtual bool Open(int* error) = 0;
  // The number of devices in range (0 when none); *firstId gets the first one.
  virtual uint32_t Discover(uint32_t* firstId) = 0;
  virtual bool Connect(uint32_t deviceId, int* error) = 0;
  // The connection, once Connect succeeded; owned by the connector.
  virtual BeamStream* Stream() = 0;
  virtual void Shutdown() = 0;
};

// The receiving side. Open's failure says which step failed.
enum class ListenStep { Socket, Bind, Listen };

class BeamListener {
 public:
  virtual ~BeamListener() = default;
  virtual bool Open(ListenStep* failed, int* error) = 0;
  virtual bool SetNonBlocking(int* error) = 0;
  // 1 with a connection (Connection() then holds it), 0 when none is waiting
  // (the would-block case), -1 with *error set.
  virtual int TryAccept(int* error) = 0;
  // Waits up to `ms` for something TryAccept could take (a new connection,
  // a first byte of one that waits); returns early when there is.
  virtual void WaitForConnection(int ms) = 0;
  virtual BeamStream* Connection() = 0;
  // Closes the listening socket; the connection stays.
  virtual void CloseListening() = 0;
  // Wakes and ends both sockets' use, from any thread.
  virtual void Shutdown() = 0;
};

}  // namespace sb
