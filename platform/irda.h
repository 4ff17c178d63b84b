// Loopback IrDA sockets: the Winsock calls the beam code makes with IrDA
// addresses, carried over TCP on 127.0.0.1 only.
//
// The contract, which any program can follow to beam with this one (the
// command line's POSIX side in beam/posix/ follows it too):
// - Meeting folder: %SAFEBINDER_IRDA_DIR% when set (a host path; under Wine a
//   Linux path such as /tmp/x is understood through the Z: drive), else
//   "safebinder-irda" in the host's temporary folder: $TMPDIR or /tmp under
//   Wine, so programs in different Wine prefixes and Linux programs meet;
//   GetTempPath on Windows. The folder is made for its owner alone where the
//   host allows (a Linux peer narrows it; Wine cannot set its rights).
// - Device: a 32-bit id, %SAFEBINDER_IRDA_ID% (decimal or 0x-hex) when set,
//   else a random nonzero value chosen at start; a name,
//   %SAFEBINDER_IRDA_NAME%, else the computer's name, cut to 21 bytes.
// - A socket bound to service S that listens is a TCP listener on 127.0.0.1
//   (port chosen by the system), published as the file
//   "<id as 8 lowercase hex digits>-<S>.peer" holding one ASCII line
//   "port=<decimal> name=<device name>" and a line feed; it is written under
//   another name and renamed into place, and removed when the socket closes.
//   S is 1 to 24 of A-Z a-z 0-9 . _ - (anything else fails bind).
// - Device discovery (getsockopt level 255, option 16) lists the ".peer"
//   files of other ids, in file-name order, as device records: a 4-byte
//   count, then per device a 4-byte id, a 22-byte name and 2 reserved bytes
//   (as many as the buffer holds). A file whose port refuses a connection is
//   skipped. A listener may hold a lock on the file's byte 1048576 (past its
//   line) while it listens; a file so locked counts as live without a probe
//   connection (fcntl open-file-description locks on Linux, which meet
//   Wine's LockFileEx locks).
// - connect to (id, S) reads that device's file and connects to its port
//   (the port a discovery on the same socket read less than a second ago
//   stands for the file).
//   The stream then carries exactly the beam protocol's bytes.
// - accept hands over a connection once its first byte has arrived; one
//   that closes before sending anything (another device's discovery probe)
//   is dropped.
//
// Sockets of other families pass through to Winsock unchanged. send, recv,
// select and ioctlsocket work on the returned sockets directly.
// Threads: any; the calls on one socket follow Winsock's rules.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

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

// The number of IrDA sockets open now (for tests: a cancelled transfer
// leaves none).
int IrdaOpenSockets();

// This process's device; tests give a sender and a receiver in one process
// different ids (a listener keeps the id it was published with).
uint32_t IrdaDeviceId();
void SetIrdaDeviceId(uint32_t id);
std::string IrdaDeviceName();
// The meeting folder as a Windows path, without a trailing backslash; made
// on first use. Empty when it cannot be made.
std::wstring IrdaMeetingFolder();

// Free storage of the device in bytes, capped by %SAFEBINDER_DEVICE_FREE%
// (decimal bytes) when set. False when it cannot be read.
bool DeviceFreeStorage(uint64_t* bytes);

}  // namespace sb
