/*
 * Carries the beam protocol's bytes over stream sockets opened through the Irda wrapper calls. The
 * connector discovers a device and connects to it; the listener opens, is made non-blocking, then
 * polls for a connection. Each holds its connection as a WinsockStream, which owns the socket and
 * closes it when destroyed. Shutdown may come from another thread to break off blocked work, so
 * the mutex guards the handles and blocking calls are made outside it; Close then releases the
 * sockets.
 */
#include "beam_win32/winsock_transport.h"

#include <cstring>

#include "beam/loopback.h"
#include "beam/protocol.h"
#include "platform/irda.h"
#include "store/bytes.h"

namespace sb {
namespace {

IrdaAddress ServiceAddress(uint32_t deviceId) {
  // Zero-filled first, so whatever is not set below stays zero. The listener passes device id 0.
  IrdaAddress a{};
  a.family = kIrdaAddressFamily;
  PutU32(a.deviceId, deviceId);
  std::memcpy(a.serviceName, kBeamServiceName, sizeof kBeamServiceName);
  return a;
}

}  // namespace

// ---- WinsockStream ------------------------------------------------------------------

WinsockStream::~WinsockStream() {
  if (s_ != INVALID_SOCKET) IrdaCloseSocket(s_);
}

// Returns n only when everything has gone out, else -1, when part may already be sent. If send
// takes 1500 of 2048 bytes, the next pass offers the remaining 548.
int WinsockStream::Send(const uint8_t* data, size_t n, int* error) {
  size_t sent = 0;
  while (sent < n) {
    int r = ::send(s_, reinterpret_cast<const char*>(data + sent), static_cast<int>(n - sent), 0);
    if (r == SOCKET_ERROR) {
      int e = WSAGetLastError();
      if (e == WSAEWOULDBLOCK && !shut_.load()) {
        // An accepted socket is non-blocking like its listener: wait for room.
        fd_set w;
        FD_ZERO(&w);
        FD_SET(s_, &w);
        // The one-second limit brings the loop back even if no room appears, so a Shutdown
        // meanwhile is noticed.
        timeval t{1, 0};
        ::select(0, nullptr, &w, nullptr, &t);
        continue;
      }
      *error = e;
      return -1;
    }
    sent += static_cast<size_t>(r);
  }
  return static_cast<int>(n);
}

int WinsockStream::RecvWithin(uint8_t* data, size_t n, int ms, int* error) {
  // A receive time-out of 0 means no limit to the socket, so zero and negative waits become 1 ms.
  if (ms <= 0) ms = 1;
  if (ms != timeoutMs_) {
    // A blocking receive with the socket's own time-out, instead of a select
    // before every receive: under Wine each is a trip to the server. An
    // accepted socket is non-blocking like its listener: made blocking here.
    u_long zero = 0;
    ::ioctlsocket(s_, FIONBIO, &zero);
    DWORD t = static_cast<DWORD>(ms);
    ::setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
    timeoutMs_ = ms;
  }
  int r = ::recv(s_, reinterpret_cast<char*>(data), static_cast<int>(n), 0);
  // A time-out is reported as kBeamWouldBlock, letting the caller tell a quiet peer from a broken
  // connection. A return of 0 means the peer closed its side.
  if (r == SOCKET_ERROR) {
    int e = WSAGetLastError();
    *error = e == WSAETIMEDOUT ? kBeamWouldBlock : e;
    return -1;
  }
  return r;
}

void WinsockStream::Shutdown() {
  // Set before the socket is shut down, so a Send that would block from now on gives up instead of
  // waiting again.
  shut_.store(true);
  ::shutdown(s_, SD_BOTH);
  // A receive blocked in another thread is not woken by shutdown under Wine
  // (it would sleep out its time-out): cancel it.
  CancelIoEx(reinterpret_cast<HANDLE>(s_), nullptr);
}

// ---- WinsockConnector -----------------------------------------------------------------

bool WinsockConnector::Open(int* error) {
  SOCKET s = IrdaSocket(kIrdaAddressFamily, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    *error = WSAGetLastError();
    return false;
  }
  std::lock_guard<std::mutex> lock(m_);
  stream_.reset(new WinsockStream(s));
  return true;
}

uint32_t WinsockConnector::Discover(uint32_t* firstId) {
  // Room for the count and one device record, as the sender asks.
  uint8_t buf[32] = {};
  int len = sizeof buf;
  if (IrdaGetSockOpt(stream_->Socket(), kIrdaSocketLevel, kIrdaEnumDevices, reinterpret_cast<char*>(buf), &len) != 0)
    return 0;
  // The reply holds the device count in bytes 0 to 3 and the first device's id in bytes 4 to 7.
  // With no device, or a failed query, firstId is left untouched.
  uint32_t count = GetU32(buf);
  if (count > 0) *firstId = GetU32(buf + 4);
  return count;
}

bool WinsockConnector::Connect(uint32_t deviceId, int* error) {
  IrdaAddress a = ServiceAddress(deviceId);
  // A listener that has no room closes before its reply (a reset): tried
  // again on a fresh socket for a few seconds, as idle connections age out.
  const ULONGLONG until = GetTickCount64() + kLoopbackRetryMs;
  for (;;) {
    SOCKET s;
    {
      std::lock_guard<std::mutex> lock(m_);
      // The handle is read under the lock but the connect runs without it; otherwise Shutdown
      // would wait for the whole attempt.
      if (!stream_ || shut_) {
        *error = WSAEINTR;
        return false;
      }
      s = stream_->Socket();
    }
    if (IrdaConnect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
    *error = WSAGetLastError();
    // Only a reset is retried, and only until the deadline; other errors end the attempt at once.
    if (*error != WSAECONNRESET || GetTickCount64() >= until) return false;
    SOCKET fresh = IrdaSocket(kIrdaAddressFamily, SOCK_STREAM, 0);
    if (fresh == INVALID_SOCKET) return false;
    {
      std::lock_guard<std::mutex> lock(m_);
      stream_.reset(new WinsockStream(fresh));
      // A Shutdown during the failed attempt reached only the old stream, so the flag is checked
      // again once the fresh one is in place.
      if (shut_) return false;
    }
    Sleep(50);
  }
}

void WinsockConnector::Shutdown() {
  std::lock_guard<std::mutex> lock(m_);
  shut_ = true;
  if (stream_) stream_->Shutdown();
}

void WinsockConnector::Close() {
  std::lock_guard<std::mutex> lock(m_);
  stream_.reset();
}

// ---- WinsockListener -------------------------------------------------------------------

WinsockListener::~WinsockListener() { Close(); }

bool WinsockListener::Open(ListenStep* failed, int* error) {
  SOCKET s = IrdaSocket(kIrdaAddressFamily, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    *failed = ListenStep::Socket;
    *error = WSAGetLastError();
    return false;
  }
  IrdaAddress a = ServiceAddress(0);
  if (IrdaBind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    *failed = ListenStep::Bind;
    *error = WSAGetLastError();
    // The error code is read before this close, which could overwrite it.
    IrdaCloseSocket(s);
    return false;
  }
  if (IrdaListen(s, 8) != 0) {
    *failed = ListenStep::Listen;
    *error = WSAGetLastError();
    IrdaCloseSocket(s);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_);
  // Published only once it is listening, so other threads never see a half-prepared socket.
  listen_ = s;
  return true;
}

bool WinsockListener::SetNonBlocking(int* error) {
  std::lock_guard<std::mutex> lock(m_);
  u_long one = 1;
  if (listen_ == INVALID_SOCKET || IrdaIoctlSocket(listen_, FIONBIO, &one) != 0) {
    *error = listen_ == INVALID_SOCKET ? WSAENOTSOCK : WSAGetLastError();
    return false;
  }
  return true;
}

int WinsockListener::TryAccept(int* error) {
  // The lock is held across the accept, so SetNonBlocking must come first: a blocking accept would
  // keep Shutdown waiting. Returns 1 for a connection, 0 when none is waiting, -1 on error or
  // after Shutdown.
  std::lock_guard<std::mutex> lock(m_);
  if (listen_ == INVALID_SOCKET || shut_) {
    *error = WSAEINTR;
    return -1;
  }
  IrdaAddress peer{};
  int len = sizeof peer;
  SOCKET c = IrdaAccept(listen_, reinterpret_cast<sockaddr*>(&peer), &len);
  if (c == INVALID_SOCKET) {
    int e = WSAGetLastError();
    if (e == WSAEWOULDBLOCK) return 0;
    *error = e;
    return -1;
  }
  connection_.reset(new WinsockStream(c));
  return 1;
}

void WinsockListener::WaitForConnection(int ms) {
  SOCKET s;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (listen_ == INVALID_SOCKET || shut_) return;
    // Copied so that the wait runs without the lock, which Shutdown needs.
    s = listen_;
  }
  IrdaWaitForConnection(s, ms);
}

void WinsockListener::CloseListening() {
  std::lock_guard<std::mutex> lock(m_);
  if (listen_ != INVALID_SOCKET) {
    IrdaCloseSocket(listen_);
    listen_ = INVALID_SOCKET;
  }
}

void WinsockListener::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_);
    shut_ = true;
    if (connection_) connection_->Shutdown();
  }
  // Called after the block has released the mutex, because CloseListening locks it again and
  // std::mutex is not recursive. The connection is shut down but not destroyed, since a worker may
  // still be using it; Close does that later.
  CloseListening();
}

void WinsockListener::Close() {
  CloseListening();
  std::lock_guard<std::mutex> lock(m_);
  connection_.reset();
}

}  // namespace sb
