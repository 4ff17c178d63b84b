// The loopback IrDA contract, shared by the program's device layer
// (platform/irda.h, Winsock) and the command line's POSIX transport
// (beam/posix/loopback_posix.h). Any program that follows it can beam with
// ours on the same machine:
//
// - Meeting folder: $SAFEBINDER_IRDA_DIR when set, else "safebinder-irda" in
//   the host's temporary folder ($TMPDIR or /tmp on Linux, also for programs
//   under Wine). It is made readable and writable by its owner alone where
//   the host allows; on Linux a folder owned by someone else, or a link, is
//   not used.
// - Device: a 32-bit id, $SAFEBINDER_IRDA_ID (decimal or 0x-hex) when set,
//   else a random nonzero value chosen at start; a name, $SAFEBINDER_IRDA_NAME,
//   else the computer's name, cut to 21 bytes.
// - A socket bound to service S that listens is a TCP listener on 127.0.0.1
//   (port chosen by the system), published as "<id as 8 lowercase hex
//   digits>-<S>.peer" holding the one line "port=<decimal> name=<name>\n",
//   written under another name and renamed into place, removed when the
//   socket closes. S is 1 to 24 of the characters A-Z a-z 0-9 . _ -.
// - Discovery (getsockopt level 255, option 16) lists the ".peer" files of
//   other ids, in file-name order, as device records (4-byte id, 22-byte
//   name, 2 reserved bytes after a 4-byte count); a file whose port refuses
//   a connection is skipped. A listener may hold a lock on the file's byte
//   1048576 (past its line) while it listens; a file so locked counts as
//   live without a probe connection (fcntl open-file-description locks on
//   Linux, which meet Wine's LockFileEx locks).
// - connect to (id, S) reads that device's file and connects to its port
//   (the port a discovery on the same socket read less than a second ago
//   stands for the file).
//   The stream then carries exactly the beam protocol's bytes.
// - A listener hands over a connection once its first byte has arrived; one
//   that closes before sending anything (a discovery probe) is dropped.
//
// This header holds the parts that are only text and bytes. Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sb {

constexpr int kIrdaAddressFamily = 22;
constexpr int kIrdaSocketLevel = 255;
constexpr int kIrdaEnumDevices = 16;
constexpr size_t kIrdaDeviceNameSize = 22;
constexpr size_t kIrdaDeviceRecordSize = 28;
constexpr size_t kIrdaMaxDeviceName = 21;
constexpr size_t kPeerLineMax = 128;  // longer peer files are not ours

// "%08x-<service>.peer".
std::string PeerFileName(uint32_t id, const std::string& service);
// The id and service of a peer file's name; false for any other name.
bool ParsePeerFileName(const std::string& name, uint32_t* id, std::string* service);
// "port=<port> name=<name>\n".
std::string PeerFileLine(int port, const std::string& deviceName);
bool ParsePeerFileLine(const std::string& text, int* port, std::string* deviceName);
// Letters, digits, '.', '_', '-'; 1 to 24 characters.
bool ValidServiceName(const std::string& service);
// The service name from an address's 25-byte field (up to its first NUL).
std::string ServiceFromField(const char* field, size_t size);
// Decimal or 0x-hex, nonzero, fits 32 bits.
bool ParseDeviceId(const std::string& text, uint32_t* id);
// Cut to 21 bytes without splitting a UTF-8 sequence.
std::string CutDeviceName(const std::string& name);
// One device record at p (28 bytes).
void PutDeviceRecord(uint8_t* p, uint32_t id, const std::string& name);

}  // namespace sb
