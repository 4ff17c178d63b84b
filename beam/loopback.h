// The loopback IrDA contract, shared by the program's device layer
// (platform/irda.h, Winsock) and the command line's POSIX transport
// (beam/posix/loopback_posix.h); platform/irda.h points here. Any program
// that follows it can beam with ours on the same machine.
//
// Same-user rule: on a real device only the person holding it answers a
// beam. Here any local account can reach 127.0.0.1, so a beam goes only to,
// and comes only from, programs of the same user:
// - Meeting folder: $SAFEBINDER_IRDA_DIR when set, else a folder of the
//   user's own: "$XDG_RUNTIME_DIR/safebinder-irda" when that is set, else
//   "safebinder-irda-<uid>" in the host's temporary folder ($TMPDIR or /tmp;
//   programs under Wine use the same host paths), so one account cannot
//   block or occupy another's. It is made for its owner alone (0700) and
//   used only when it is a real folder (not a link), owned by the user and
//   not writable by others; otherwise the beam is refused with a message.
// - A peer file is used only when it is a regular file (not a link, FIFO or
//   device: those are skipped without being opened for reading), owned by
//   the user and not writable by others. Peer files are made 0600 (the
//   folder 0700); under Wine, which gives the owner's group what it gives
//   the owner, 0750 less the umask.
// - Device: a 32-bit id, $SAFEBINDER_IRDA_ID (decimal or 0x-hex) when set,
//   else a random nonzero value chosen at start; a name, $SAFEBINDER_IRDA_NAME,
//   else the computer's name, cut to 21 bytes.
// - A socket bound to service S that listens is a TCP listener on 127.0.0.1
//   (port chosen by the system), published as "<id as 8 lowercase hex
//   digits>-<S>.peer" holding the one line
//   "port=<decimal> key=<32 lowercase hex digits> name=<name>\n", written
//   under another name and renamed into place, removed when the socket
//   closes. The key is 16 random bytes chosen per listener; only the user can
//   read it, through the private folder. S is 1 to 24 of A-Z a-z 0-9 . _ -.
// - Proof: before any byte of the beam protocol, each end proves it knows
//   the key, with M(k, x) = HMAC-MD5 keyed with the 16-byte key:
//     connector -> listener: "SBL1" and a random 16-byte nonce Nc (20 bytes)
//     listener -> connector: a random 16-byte nonce Nl, M(k, "L" Nc Nl) (32)
//     connector -> listener: M(k, "C" Nc Nl) (16)
//   Each side compares in constant time and closes on a mismatch, so a
//   program squatting a stale port gets nothing but a nonce, and a stranger
//   connecting to a listener is dropped without counting as the transfer.
//   The labels keep one side's answer from serving as the other's.
// - Discovery (getsockopt level 255, option 16) lists the usable ".peer"
//   files of other ids, in file-name order, as device records (4-byte id,
//   22-byte name, 2 reserved bytes after a 4-byte count). A listener may hold
//   a lock on the file's byte 1048576 (past its line) while it listens; a
//   file so locked counts as live without a probe (fcntl open-file-description
//   locks on Linux, which meet Wine's LockFileEx locks). Any other file is
//   probed: connect and the first two steps of the proof within 500 ms; a file
//   whose port refuses or does not prove itself (a listener killed, its port
//   taken by someone else) is skipped.
// - connect to (id, S) reads that device's file (or takes the port and key a
//   discovery on the same socket read less than a second ago), connects and
//   runs the proof; it fails with "connection refused" when the proof fails.
//   A listener closing before its reply had no room: connect then fails
//   with "connection reset", and our connectors try again on a new socket
//   for up to kLoopbackRetryMs.
//   The stream then carries exactly the beam protocol's bytes.
// - A listener hands over a connection once it has proved itself. Up to
//   kLoopbackMaxPending unproven connections are held at once, each for at
//   most kLoopbackProofMs; one that closes before its proof (a discovery
//   probe) is dropped. When all are taken, a new connection replaces the
//   oldest one that has sent nothing for kLoopbackSilentMs, or is closed at
//   once: idle connections cannot keep a sender out for long.
//
// What this cannot stop: the user's own other programs, and root. Under Wine
// the owner and rights come from the security descriptor Wine derives from
// the host file's owner and mode (another account's files show another
// owner, write for others shows as access for Everyone). What cannot be
// seen there: the group's rights (a folder writable by its group passes),
// links (seen as what they point to: a link to another account's folder
// shows that owner), and a descriptor that a file's owner stored with it
// through Wine, which cannot be told from a derived one; the per-user
// default folder keeps all of these out of another account's reach.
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

constexpr size_t kLoopbackKeySize = 16;
constexpr size_t kLoopbackNonceSize = 16;
constexpr size_t kLoopbackMacSize = 16;
constexpr size_t kLoopbackHelloSize = 4 + kLoopbackNonceSize;                 // connector's first step
constexpr size_t kLoopbackReplySize = kLoopbackNonceSize + kLoopbackMacSize;  // listener's step
constexpr size_t kLoopbackAnswerSize = kLoopbackMacSize;                      // connector's last step
constexpr int kLoopbackProofMs = 2000;   // an unproven connection's time
constexpr int kLoopbackProbeMs = 500;    // a discovery probe's time
constexpr size_t kLoopbackMaxPending = 4;
constexpr int kLoopbackSilentMs = 100;
constexpr int kLoopbackRetryMs = 5000;  // a connector's tries at a full listener

struct LoopbackKey {
  uint8_t bytes[kLoopbackKeySize];
};
// A fresh random key or nonce (std::random_device: the system's source).
void RandomLoopbackBytes(uint8_t* out, size_t n);

// The connector's hello: "SBL1" and nonce.
void LoopbackHello(const uint8_t nonceC[kLoopbackNonceSize], uint8_t out[kLoopbackHelloSize]);
// The listener's reply to a hello: false when the hello is not one.
bool LoopbackReply(const LoopbackKey& key, const uint8_t hello[kLoopbackHelloSize],
                   const uint8_t nonceL[kLoopbackNonceSize], uint8_t out[kLoopbackReplySize]);
// The connector checks the reply to its nonce and makes its answer; false
// when the listener does not know the key.
bool LoopbackCheckReply(const LoopbackKey& key, const uint8_t nonceC[kLoopbackNonceSize],
                        const uint8_t reply[kLoopbackReplySize], uint8_t answer[kLoopbackAnswerSize]);
// The listener checks the connector's answer.
bool LoopbackCheckAnswer(const LoopbackKey& key, const uint8_t hello[kLoopbackHelloSize],
                         const uint8_t nonceL[kLoopbackNonceSize], const uint8_t answer[kLoopbackAnswerSize]);

// The listener's side of one connection's proof, fed as bytes come (never
// more than it asks for, so the beam bytes behind stay in the socket).
class LoopbackProofListener {
 public:
  explicit LoopbackProofListener(const LoopbackKey& key);
  ~LoopbackProofListener();
  enum class Step { More, Reply, Proven, Failed };
  // How many bytes to read next (0 once proven or failed).
  size_t Want() const;
  // Whether any byte has come.
  bool Started() const { return got_ > 0; }
  // The bytes read; Reply asks the caller to send Reply() now.
  Step Feed(const uint8_t* data, size_t n);
  const uint8_t* Reply() const { return reply_; }

 private:
  LoopbackKey key_;
  uint8_t nonce_[kLoopbackNonceSize];
  uint8_t in_[kLoopbackHelloSize + kLoopbackAnswerSize];
  uint8_t reply_[kLoopbackReplySize];
  size_t got_ = 0;
  bool failed_ = false;
};

// "%08x-<service>.peer".
std::string PeerFileName(uint32_t id, const std::string& service);
// The id and service of a peer file's name; false for any other name.
bool ParsePeerFileName(const std::string& name, uint32_t* id, std::string* service);
// "port=<port> key=<hex> name=<name>\n".
std::string PeerFileLine(int port, const LoopbackKey& key, const std::string& deviceName);
// False for a line without a key (not a listener that can prove itself).
bool ParsePeerFileLine(const std::string& text, int* port, LoopbackKey* key, std::string* deviceName);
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
