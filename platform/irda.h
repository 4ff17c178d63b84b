// Loopback IrDA sockets: the Winsock calls the beam code makes with IrDA
// addresses, carried over TCP on 127.0.0.1 only, following the loopback
// contract written in beam/loopback.h (meeting folder, peer files, the
// same-user rule and its proof, discovery, connect and accept). Under Wine
// the folder and files are checked through the security descriptors Wine
// derives from their host owner and mode; what that cannot show is said
// there too.
//
// Sockets of other families pass through to Winsock unchanged. send, recv,
// select and ioctlsocket work on the returned sockets directly.
// Threads: any; the calls on one socket follow Winsock's rules.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

#include "beam/loopback.h"

namespace sb {

// The IrDA socket address: family 22, a 4-byte device id, a 25-byte service
// name; 32 bytes with its padding.
struct IrdaAddress {
  uint16_t family;
  uint8_t deviceId[4];
  char serviceName[25];
  uint8_t pad;
};
static_assert(sizeof(IrdaAddress) == 32, "an IrDA address is 32 bytes");

SOCKET IrdaSocket(int af, int type, int protocol);
int IrdaBind(SOCKET s, const sockaddr* address, int length);
int IrdaListen(SOCKET s, int backlog);
SOCKET IrdaAccept(SOCKET s, sockaddr* address, int* length);
int IrdaConnect(SOCKET s, const sockaddr* address, int length);
int IrdaGetSockOpt(SOCKET s, int level, int option, char* value, int* length);
int IrdaIoctlSocket(SOCKET s, long command, u_long* argument);
int IrdaCloseSocket(SOCKET s);
// Waits up to `ms` until accept on the listening socket `s` would hand over
// a connection (one has arrived, or a waiting one sent its first byte).
void IrdaWaitForConnection(SOCKET s, int ms);

// The two ends of the proof on a connected TCP socket, each within `ms`
// (for peers written by hand from the contract); `full` false stops once
// the listener has proved itself, as a discovery probe does.
bool IrdaProveToListener(SOCKET s, const LoopbackKey& key, int ms, bool full);
bool IrdaProveToConnector(SOCKET s, const LoopbackKey& key, int ms);

// The number of IrDA sockets open now (for tests: a cancelled transfer
// leaves none).
int IrdaOpenSockets();

// This process's device; tests give a sender and a receiver in one process
// different ids (a listener keeps the id it was published with).
uint32_t IrdaDeviceId();
void SetIrdaDeviceId(uint32_t id);
std::string IrdaDeviceName();
// The meeting folder as a Windows path, without a trailing backslash; made
// on first use. Empty when it cannot be made or is not safe to use, with the
// reason in *problem (when given).
std::wstring IrdaMeetingFolder(std::string* problem);

// Free storage of the device in bytes, capped by %SAFEBINDER_DEVICE_FREE%
// (decimal bytes) when set. False when it cannot be read.
bool DeviceFreeStorage(uint64_t* bytes);

}  // namespace sb
