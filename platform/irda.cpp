#include "platform/irda.h"

#include <ws2tcpip.h>
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "beam/loopback.h"
#include "platform/device_paths.h"
#include "platform/owners.h"
#include "store/bytes.h"
#include "store/secure.h"

namespace sb {
namespace {

struct FoundPeer {
  int port;
  LoopbackKey key;
};

struct IrdaEntry {
  std::string service;
  std::wstring peerFile;
  bool nonBlocking = false;
  HandleOwner peerLock;  // the peer file, holding its live lock
  LoopbackKey key{};     // a listener's, written into its peer file
  // Accepted, not proved yet (always non-blocking), with its proof and the
  // tick by which it must be done.
  struct Pending {
    SocketOwner s;
    std::unique_ptr<LoopbackProofListener> proof;
    ULONGLONG since, until;
  };
  std::vector<Pending> pending;
  // The peer files the last discovery on this socket found live, with their
  // ports and keys, and when: a connect right after it need not read again.
  std::map<std::string, FoundPeer> found;
  ULONGLONG foundAt = 0;
};

// Ports from a discovery are reused for this long at most; after that IrdaConnect reads the peer
// file again, as the listener may have moved.
constexpr ULONGLONG kFoundFreshMs = 1000;

std::mutex g_mutex;
std::map<SOCKET, IrdaEntry>& Sockets() {
  static std::map<SOCKET, IrdaEntry> sockets;
  return sockets;
}
std::atomic<uint32_t> g_deviceId{0};

// Takes g_mutex itself, which is not recursive, so it must not be called with that lock held. The
// answer can be out of date once it returns.
bool IsIrda(SOCKET s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Sockets().count(s) != 0;
}

std::wstring Env(const wchar_t* name) {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  // When the buffer is too small, n is the size needed rather than the length written, so a value
  // over 1023 characters counts as unset, like a missing one.
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  // The first call measures and the second converts. As the length is passed explicitly, no
  // terminator is counted and n is the exact size.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

// Wine's own export that maps a Linux path to its drive letter; absent on Windows.
using DosFileName = WCHAR*(__cdecl*)(const char*);
// Also serves as the test for running under Wine: MakeMeetingFolder picks its default folder by
// whether this is null.
DosFileName WineDosFileName() {
  static DosFileName f = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  return f;
}

// Converts absolute Linux paths under Wine and returns other paths unchanged. An empty result for
// a path that was not empty means that the mapping failed.
std::wstring FromHostPath(const std::wstring& path) {
  DosFileName dos = WineDosFileName();
  if (!path.empty() && path[0] == L'/' && dos) {
    WCHAR* w = dos(Utf8(path).c_str());
    if (!w) return std::wstring();
    std::wstring out(w);
    // The export allocates the string on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, w);
    return out;
  }
  return path;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The byte a listener holds locked while it listens (past the line, so a
// reader never meets the lock): a locked one is live without a probe.
constexpr DWORD kLiveLockOffset = 1 << 20;

// The process's user, for the same-user rule.
PSID UserSid() {
  static std::vector<BYTE> user = [] {
    std::vector<BYTE> buf;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return buf;
    HandleOwner token(raw);
    DWORD n = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &n);
    buf.resize(n);
    if (n == 0 || !GetTokenInformation(token.get(), TokenUser, buf.data(), n, &n)) buf.clear();
    return buf;
  }();
  return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// Local System and the Administrators group stand where root does.
bool IsAdministrative(PSID sid) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// An open file or folder is the user's and nobody else may write it. Under
// Wine the descriptor is derived from the host owner and mode.
bool OwnedAndClosed(HANDLE h) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &raw) != ERROR_SUCCESS)
    return false;
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> sd(raw, LocalFree);
  PSID user = UserSid();
  if (!user || !owner || !EqualSid(owner, user) || !dacl) return false;  // no list: open to all
  const ACCESS_MASK write = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL |
                            WRITE_DAC | WRITE_OWNER | DELETE;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = &allowed->SidStart;
    if ((allowed->Mask & write) && !EqualSid(sid, user) && !IsAdministrative(sid)) return false;
  }
  return true;
}

// A descriptor that lets only the user in, for the folder and peer files
// (Wine makes them 0700 and 0600).
class PrivateSecurity {
 public:
  PrivateSecurity() {
    PSID user = UserSid();
    if (!user) return;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user));
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    ok_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
          AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, user) &&
          InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) && SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &sd_;
    attributes_.bInheritHandle = FALSE;
  }
  SECURITY_ATTRIBUTES* get() { return ok_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ok_ = false;
};

// A peer file's line when the file may be used: a regular file (its size
// says so before it is opened: a FIFO or device shows none and is never
// opened), no link, the user's, not writable by others. *held (when given)
// tells whether its listener holds the live lock.
bool ReadPeerFile(const std::wstring& path, int* port, LoopbackKey* key, std::string* name, bool* held = nullptr) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ||
      info.nFileSizeHigh != 0 || info.nFileSizeLow == 0 || info.nFileSizeLow > kPeerLineMax)
    return false;
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return false;
  HandleOwner h(raw);
  BY_HANDLE_FILE_INFORMATION opened;
  if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &opened) ||
      (opened.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      !OwnedAndClosed(h.get()))
    return false;
  char buf[kPeerLineMax + 1];
  DWORD n = 0;
  BOOL ok = ReadFile(h.get(), buf, sizeof buf, &n, nullptr);
  if (held) {
    OVERLAPPED at{};
    at.Offset = kLiveLockOffset;
    if (LockFileEx(h.get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      UnlockFileEx(h.get(), 0, 1, 0, &at);
    else
      *held = GetLastError() == ERROR_LOCK_VIOLATION;
  }
  if (!ok || n == 0 || n > kPeerLineMax) return false;
  return ParsePeerFileLine(std::string(buf, n), port, key, name);
}

// Waits up to the tick `until` for `s` to be readable (or writable).
bool WaitSocket(SOCKET s, bool forWrite, ULONGLONG until) {
  ULONGLONG now = GetTickCount64();
  if (now >= until) return false;
  fd_set set, failed;
  FD_ZERO(&set);
  FD_ZERO(&failed);
  FD_SET(s, &set);
  FD_SET(s, &failed);
  const ULONGLONG left = until - now;
  timeval t{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
  // A refused connection shows in the exception set, a taken one only in
  // the write set.
  return ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &failed, &t) > 0 && FD_ISSET(s, &set) &&
         !FD_ISSET(s, &failed);
}

// 1 when the n bytes came, 0 when the other end closed or reset first, -1
// when the time ran out.
int RecvAllBy(SOCKET s, uint8_t* data, size_t n, ULONGLONG until) {
  size_t got = 0;
  while (got < n) {
    if (!WaitSocket(s, false, until)) return GetTickCount64() >= until ? -1 : 0;
    int r = ::recv(s, reinterpret_cast<char*>(data + got), static_cast<int>(n - got), 0);
    if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (r <= 0) return 0;
    got += static_cast<size_t>(r);
  }
  return 1;
}

bool SendAllNow(SOCKET s, const uint8_t* data, size_t n) {
  return ::send(s, reinterpret_cast<const char*>(data), static_cast<int>(n), 0) == static_cast<int>(n);
}

}  // namespace

namespace {

// 1 proven; 0 when the listener closed before its reply (it had no room:
// worth another try); -1 when it did not prove itself in time.
int ProofWithListener(SOCKET s, const LoopbackKey& key, int ms, bool full) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
  uint8_t nonce[kLoopbackNonceSize], hello[kLoopbackHelloSize], reply[kLoopbackReplySize];
  uint8_t answer[kLoopbackAnswerSize];
  RandomLoopbackBytes(nonce, sizeof nonce);
  LoopbackHello(nonce, hello);
  if (!SendAllNow(s, hello, sizeof hello)) return 0;
  const int got = RecvAllBy(s, reply, sizeof reply, until);
  if (got <= 0) return got;
  if (!LoopbackCheckReply(key, nonce, reply, answer)) return -1;
  return !full || SendAllNow(s, answer, sizeof answer) ? 1 : -1;
}

}  // namespace

bool IrdaProveToListener(SOCKET s, const LoopbackKey& key, int ms, bool full) {
  return ProofWithListener(s, key, ms, full) > 0;
}

bool IrdaProveToConnector(SOCKET s, const LoopbackKey& key, int ms) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
  LoopbackProofListener proof(key);
  uint8_t buf[kLoopbackHelloSize + kLoopbackAnswerSize];
  for (;;) {
    const size_t want = proof.Want();
    if (want == 0 || RecvAllBy(s, buf, want, until) <= 0) return false;
    LoopbackProofListener::Step step = proof.Feed(buf, want);
    if (step == LoopbackProofListener::Step::Proven) return true;
    if (step == LoopbackProofListener::Step::Failed) return false;
    if (step == LoopbackProofListener::Step::Reply && !SendAllNow(s, proof.Reply(), kLoopbackReplySize)) return false;
  }
}

namespace {

// True when the port takes a connection and proves it knows the key,
// within the probe's time.
bool PortProvesItself(int port, const LoopbackKey& key) {
  SocketOwner s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return false;
  u_long one = 1;
  ::ioctlsocket(s.get(), FIONBIO, &one);
  sockaddr_in a = Loopback(port);
  const ULONGLONG until = GetTickCount64() + kLoopbackProbeMs;
  if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
      (WSAGetLastError() != WSAEWOULDBLOCK || !WaitSocket(s.get(), true, until)))
    return false;
  const ULONGLONG left = until > GetTickCount64() ? until - GetTickCount64() : 1;
  return IrdaProveToListener(s.get(), key, static_cast<int>(left), false);
}

// Takes a waiting connection's proof as far as its bytes allow: 1 proven,
// 0 not yet, -1 failed or closed.
int AdvanceProof(IrdaEntry::Pending& p) {
  uint8_t buf[kLoopbackHelloSize + kLoopbackAnswerSize];
  for (;;) {
    const size_t want = p.proof->Want();
    if (want == 0) return -1;
    int n = ::recv(p.s.get(), reinterpret_cast<char*>(buf), static_cast<int>(want), 0);
    if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    if (n == 0) return -1;
    switch (p.proof->Feed(buf, static_cast<size_t>(n))) {
      case LoopbackProofListener::Step::Proven: return 1;
      case LoopbackProofListener::Step::Failed: return -1;
      case LoopbackProofListener::Step::Reply:
        if (!SendAllNow(p.s.get(), p.proof->Reply(), kLoopbackReplySize)) return -1;
        break;
      case LoopbackProofListener::Step::More: break;
    }
  }
}

}  // namespace

uint32_t IrdaDeviceId() {
  uint32_t id = g_deviceId.load();
  if (id) return id;
  std::string text = Utf8(Env(L"SAFEBINDER_IRDA_ID"));
  if (!ParseDeviceId(text, &id)) {
    std::random_device rd;
    LARGE_INTEGER pc;
    QueryPerformanceCounter(&pc);
    do {
      id = static_cast<uint32_t>(rd()) ^ (GetCurrentProcessId() << 16) ^ static_cast<uint32_t>(pc.QuadPart);
      // Changes the counter's part between rounds, so the loop moves on even if the random device
      // kept giving the same value.
      pc.QuadPart = pc.QuadPart * 6364136223846793005ll + 1;
    } while (id == 0);
  }
  uint32_t expected = 0;
  // Two threads may both get here with different ids. The first to store wins and the other
  // returns that value, so the process has one id.
  g_deviceId.compare_exchange_strong(expected, id);
  return g_deviceId.load();
}

// Storing 0 makes the next IrdaDeviceId choose again. Files already published keep the id in their
// names.
void SetIrdaDeviceId(uint32_t id) { g_deviceId.store(id); }

std::string IrdaDeviceName() {
  std::wstring name = Env(L"SAFEBINDER_IRDA_NAME");
  if (name.empty()) {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
    // n goes in as the capacity of the buffer and comes back as the length without the terminator.
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(buf, &n)) name.assign(buf, n);
  }
  return CutDeviceName(Utf8(name));
}

namespace {

// The host user's id under Wine, from the Unix side's own /proc; empty
// when it cannot be read.
std::wstring HostUserId() {
  std::wstring status = FromHostPath(L"/proc/self/status");
  HANDLE raw = status.empty() ? INVALID_HANDLE_VALUE
                              : CreateFileW(status.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::wstring();
  HandleOwner h(raw);
  std::string text;
  char buf[1024];
  DWORD n = 0;
  while (text.size() < 16384 && ReadFile(h.get(), buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  // "Uid:\t<real>\t<effective>...": the effective one, as the Linux side uses.
  size_t at = text.find("\nUid:");
  if (at == std::string::npos) return std::wstring();
  size_t i = at + 5;
  std::wstring fields[2];
  for (std::wstring& f : fields) {
    while (i < text.size() && (text[i] == '\t' || text[i] == ' ')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') f += static_cast<wchar_t>(text[i++]);
  }
  return fields[1];
}

// The folder for the current setting, made for the user alone and checked:
// a real folder, the user's, not writable by others. Empty (with *problem)
// when it cannot be.
std::wstring MakeMeetingFolder(const std::wstring& setting, std::string* problem) {
  std::wstring folder = setting;
  if (!folder.empty()) {
    folder = FromHostPath(folder);
  } else if (WineDosFileName()) {
    // The user's own default, as the Linux side chooses it.
    std::wstring run = Env(L"XDG_RUNTIME_DIR");
    if (!run.empty() && run[0] == L'/') {
      folder = FromHostPath(run + L"/safebinder-irda");
    } else {
      std::wstring tmp = Env(L"TMPDIR");
      if (tmp.empty() || tmp[0] != L'/') tmp = L"/tmp";
      std::wstring uid = HostUserId();
      if (uid.empty()) {
        *problem = "cannot tell the user id for the meeting folder";
        return std::wstring();
      }
      folder = FromHostPath(tmp + L"/safebinder-irda-" + uid);
    }
  } else {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return std::wstring();
    folder = std::wstring(buf, n) + L"safebinder-irda";
  }
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty()) {
    *problem = "no meeting folder";
    return folder;
  }
  const std::string shown = Utf8(folder);
  PrivateSecurity security;
  if (!CreateDirectoryW(folder.c_str(), security.get()) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *problem = "cannot create the meeting folder " + shown;
    return std::wstring();
  }
  HANDLE raw = CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    *problem = "cannot open the meeting folder " + shown;
    return std::wstring();
  }
  HandleOwner h(raw);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *problem = "the meeting folder " + shown + " is not a folder";
    return std::wstring();
  }
  if (!OwnedAndClosed(h.get())) {
    *problem = "the meeting folder " + shown + " belongs to another user or is writable by others";
    return std::wstring();
  }
  return folder;
}

std::mutex g_folderMutex;
std::wstring g_folderSetting, g_folder;  // the last folder made, for its setting
std::string g_folderProblem;             // why the last one could not be

// The folder, made once for each setting: discovery and connect then cost
// no file system calls for it. `make` checks it again (for publishing).
std::wstring MeetingFolder(bool make) {
  const std::wstring setting = Env(L"SAFEBINDER_IRDA_DIR");
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (!make && !g_folder.empty() && setting == g_folderSetting) return g_folder;
  }
  std::string problem;
  std::wstring folder = MakeMeetingFolder(setting, &problem);
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folderSetting = setting;
  g_folder = folder;
  g_folderProblem = problem;
  return folder;
}

}  // namespace

std::wstring IrdaMeetingFolder(std::string* problem) {
  std::wstring folder = MeetingFolder(true);
  if (problem) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    *problem = folder.empty() ? g_folderProblem : std::string();
  }
  return folder;
}

SOCKET IrdaSocket(int af, int type, int protocol) {
  if (af != kIrdaAddressFamily) return ::socket(af, type, protocol);
  if (type != SOCK_STREAM) {
    WSASetLastError(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  // Turns off the gathering of small writes, so short messages leave without waiting for an
  // acknowledgement.
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  std::lock_guard<std::mutex> lock(g_mutex);
  Sockets()[s] = IrdaEntry();
  return s;
}

int IrdaBind(SOCKET s, const sockaddr* address, int length) {
  if (!IsIrda(s)) return ::bind(s, address, length);
  // The address need not include the padding at its end, so the length is checked up to pad alone.
  if (!address || length < static_cast<int>(offsetof(IrdaAddress, pad))) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  const IrdaAddress* a = reinterpret_cast<const IrdaAddress*>(address);
  std::string service = ServiceFromField(a->serviceName, sizeof a->serviceName);
  if (a->family != kIrdaAddressFamily || !ValidServiceName(service)) {
    WSASetLastError(a->family != kIrdaAddressFamily ? WSAEAFNOSUPPORT : WSAEADDRNOTAVAIL);
    return SOCKET_ERROR;
  }
  // Port 0 lets the system choose a free port, which IrdaListen reads back. The loopback address
  // keeps the socket reachable from this machine alone.
  sockaddr_in in = Loopback(0);
  if (::bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return SOCKET_ERROR;
  std::lock_guard<std::mutex> lock(g_mutex);
  Sockets()[s].service = service;
  return 0;
}

int IrdaListen(SOCKET s, int backlog) {
  std::string service;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it == Sockets().end()) return ::listen(s, backlog);
    service = it->second.service;
  }
  if (service.empty()) {
    WSASetLastError(WSAEINVAL);  // not bound to a service
    return SOCKET_ERROR;
  }
  if (::listen(s, backlog) != 0) return SOCKET_ERROR;
  sockaddr_in a{};
  int len = sizeof a;
  std::wstring folder = IrdaMeetingFolder(nullptr);
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || folder.empty()) {
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
  }
  // Written under another name and renamed, so a reader never sees half a
  // line; made for the user alone, as the key in it is the listener's proof.
  std::wstring file = folder + L"\\" + Wide(PeerFileName(IrdaDeviceId(), service));
  std::wstring temp = file + L".tmp" + std::to_wstring(GetCurrentProcessId());
  LoopbackKey key;
  RandomLoopbackBytes(key.bytes, sizeof key.bytes);
  std::string line = PeerFileLine(ntohs(a.sin_port), key, IrdaDeviceName());
  PrivateSecurity security;
  DeleteFileW(temp.c_str());
  bool ok = false;
  {
    HANDLE raw = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, security.get(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    HandleOwner h(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
    DWORD written = 0;
    ok = h && WriteFile(h.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
  }
  // The live lock, on a reading handle held until the file is removed: it
  // lets readers, the rename and the removal share the file.
  HandleOwner lockHandle;
  if (ok) {
    HANDLE raw = CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw != INVALID_HANDLE_VALUE) lockHandle.reset(raw);
    OVERLAPPED at{};
    at.Offset = kLiveLockOffset;
    if (lockHandle) LockFileEx(lockHandle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  }
  if (!ok || !MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    lockHandle.reset();
    DeleteFileW(temp.c_str());
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Sockets().find(s);
  if (it == Sockets().end()) {
    DeleteFileW(file.c_str());  // closed meanwhile
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  it->second.peerFile = file;
  it->second.peerLock = std::move(lockHandle);
  it->second.key = key;
  return 0;
}

SOCKET IrdaAccept(SOCKET s, sockaddr* address, int* length) {
  std::string service;
  bool nonBlocking;
  LoopbackKey key;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it == Sockets().end()) return ::accept(s, address, length);
    service = it->second.service;
    nonBlocking = it->second.nonBlocking;
    key = it->second.key;
  }
  for (;;) {
    std::vector<IrdaEntry::Pending> pending;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      auto it = Sockets().find(s);
      if (it == Sockets().end()) {
        WSASetLastError(WSAENOTSOCK);
        return INVALID_SOCKET;
      }
      pending.swap(it->second.pending);
    }
    // A connection counts once it has proved itself; a probe closes after
    // the listener's step, a stranger fails or runs out of time. Those that
    // wait go first: a sender's hello is usually there already.
    const ULONGLONG now = GetTickCount64();
    SocketOwner chosen;
    std::vector<IrdaEntry::Pending> keep;
    for (auto& p : pending) {
      int state = chosen ? 0 : AdvanceProof(p);
      if (state > 0)
        chosen = std::move(p.s);
      else if (state == 0 && now < p.until)
        keep.push_back(std::move(p));
    }
    // Then every new connection, taken without blocking: a non-blocking
    // listener says so itself (each select is a trip to Wine's server).
    while (!chosen) {
      if (!nonBlocking) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(s, &r);
        timeval t{0, 0};
        int waiting = ::select(0, &r, nullptr, nullptr, &t);
        if (waiting < 0) return INVALID_SOCKET;
        if (waiting == 0) break;
      }
      SocketOwner c(::accept(s, nullptr, nullptr));
      if (!c) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) break;
        return INVALID_SOCKET;
      }
      if (keep.size() >= kLoopbackMaxPending) {
        // Room at the cost of the oldest that has said nothing for a while,
        // so a flood of idle connections cannot keep a sender out; else
        // this one goes (with its owner) before it is answered.
        auto silent = std::find_if(keep.begin(), keep.end(), [&](const IrdaEntry::Pending& q) {
          return !q.proof->Started() && now - q.since >= static_cast<ULONGLONG>(kLoopbackSilentMs);
        });
        if (silent == keep.end()) continue;
        keep.erase(silent);
      }
      u_long one = 1;
      if (!nonBlocking) ::ioctlsocket(c.get(), FIONBIO, &one);
      BOOL noDelay = TRUE;
      ::setsockopt(c.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
      IrdaEntry::Pending p;
      p.s = std::move(c);
      p.proof.reset(new LoopbackProofListener(key));
      p.since = now;
      p.until = now + kLoopbackProofMs;
      int state = AdvanceProof(p);
      if (state > 0) {
        chosen = std::move(p.s);
        break;
      }
      if (state < 0) continue;
      keep.push_back(std::move(p));
    }
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      auto it = Sockets().find(s);
      if (it == Sockets().end()) {
        WSASetLastError(WSAENOTSOCK);
        return INVALID_SOCKET;
      }
      for (auto& p : keep) it->second.pending.push_back(std::move(p));
      if (chosen) Sockets()[chosen.get()] = IrdaEntry();
    }
    if (chosen) {
      if (address && length && *length >= static_cast<int>(sizeof(IrdaAddress))) {
        IrdaAddress a{};
        a.family = kIrdaAddressFamily;
        for (size_t i = 0; i < service.size() && i < sizeof a.serviceName - 1; ++i) a.serviceName[i] = service[i];
        memcpy(address, &a, sizeof a);
        *length = sizeof a;
      }
      // Handed over as it was accepted: blocking from a blocking listener.
      u_long zero = 0;
      if (!nonBlocking) ::ioctlsocket(chosen.get(), FIONBIO, &zero);
      return chosen.release();
    }
    if (nonBlocking) {
      WSASetLastError(WSAEWOULDBLOCK);
      return INVALID_SOCKET;
    }
    Sleep(50);
  }
}

int IrdaConnect(SOCKET s, const sockaddr* address, int length) {
  if (!IsIrda(s)) return ::connect(s, address, length);
  if (!address || length < static_cast<int>(offsetof(IrdaAddress, pad))) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  const IrdaAddress* a = reinterpret_cast<const IrdaAddress*>(address);
  std::string service = ServiceFromField(a->serviceName, sizeof a->serviceName);
  const uint32_t id = GetU32(a->deviceId);
  int port = 0;
  LoopbackKey key;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it != Sockets().end() && GetTickCount64() - it->second.foundAt < kFoundFreshMs) {
      auto f = it->second.found.find(PeerFileName(id, service));
      if (f != it->second.found.end()) {
        port = f->second.port;
        key = f->second.key;
      }
    }
  }
  std::wstring folder = port ? std::wstring() : MeetingFolder(false);
  std::string name;
  if (!ValidServiceName(service) ||
      (!port &&
       (folder.empty() || !ReadPeerFile(folder + L"\\" + Wide(PeerFileName(id, service)), &port, &key, &name)))) {
    WSASetLastError(WSAECONNREFUSED);
    return SOCKET_ERROR;
  }
  sockaddr_in in = Loopback(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return SOCKET_ERROR;
  // Whoever holds the port now must know the key before a beam byte goes.
  // A listener with no room closes first: "reset", which a caller may try
  // again on a new socket; any other failure is "refused".
  const int proof = ProofWithListener(s, key, kLoopbackProofMs, true);
  if (proof <= 0) {
    ::shutdown(s, SD_BOTH);
    WSASetLastError(proof == 0 ? WSAECONNRESET : WSAECONNREFUSED);
    return SOCKET_ERROR;
  }
  return 0;
}

int IrdaGetSockOpt(SOCKET s, int level, int option, char* value, int* length) {
  if (level != kIrdaSocketLevel || option != kIrdaEnumDevices || !IsIrda(s))
    return ::getsockopt(s, level, option, value, length);
  if (!value || !length || *length < 4) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  std::wstring folder = MeetingFolder(false);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = folder.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW((folder + L"\\*.peer").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do names.push_back(fd.cFileName);
    while (FindNextFileW(find, &fd));
    FindClose(find);  // a search handle, not a kernel one
  }
  std::sort(names.begin(), names.end());
  const size_t room = (static_cast<size_t>(*length) - 4) / kIrdaDeviceRecordSize;
  uint8_t* out = reinterpret_cast<uint8_t*>(value);
  uint32_t count = 0;
  const uint32_t self = IrdaDeviceId();
  std::map<std::string, FoundPeer> found;
  for (const std::wstring& n : names) {
    if (count >= room) break;
    uint32_t id;
    std::string service, deviceName;
    int port;
    LoopbackKey key;
    if (!ParsePeerFileName(Utf8(n), &id, &service) || id == self) continue;
    // A file whose listener holds its lock is live; any other (a listener
    // gone without removing it, or one that takes no lock) must prove itself.
    bool held = false;
    if (!ReadPeerFile(folder + L"\\" + n, &port, &key, &deviceName, &held) ||
        (!held && !PortProvesItself(port, key)))
      continue;
    PutDeviceRecord(out + 4 + kIrdaDeviceRecordSize * count, id, deviceName);
    found[Utf8(n)] = FoundPeer{port, key};
    ++count;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it != Sockets().end()) {
      it->second.found.swap(found);
      it->second.foundAt = GetTickCount64();
    }
  }
  PutU32(out, count);
  *length = static_cast<int>(4 + kIrdaDeviceRecordSize * count);
  return 0;
}

void IrdaWaitForConnection(SOCKET s, int ms) {
  fd_set r;
  FD_ZERO(&r);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it == Sockets().end()) return;
    FD_SET(s, &r);
    for (const auto& c : it->second.pending)
      if (r.fd_count < FD_SETSIZE) FD_SET(c.s.get(), &r);
  }
  timeval t{ms / 1000, (ms % 1000) * 1000};
  ::select(0, &r, nullptr, nullptr, &t);
}

int IrdaIoctlSocket(SOCKET s, long command, u_long* argument) {
  int r = ::ioctlsocket(s, command, argument);
  if (r == 0 && command == static_cast<long>(FIONBIO) && argument) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    // Winsock offers no way to ask for this mode later, and IrdaAccept needs it to choose between
    // returning and polling.
    if (it != Sockets().end()) it->second.nonBlocking = *argument != 0;
  }
  return r;
}

int IrdaCloseSocket(SOCKET s) {
  IrdaEntry entry;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it != Sockets().end()) {
      entry = std::move(it->second);
      Sockets().erase(it);
    }
  }
  // The file goes before its lock; the waiting connections with the entry.
  if (!entry.peerFile.empty()) DeleteFileW(entry.peerFile.c_str());
  entry.peerLock.reset();
  entry.pending.clear();
  WipeMemory(&entry.key, sizeof entry.key);
  return ::closesocket(s);  // the caller's own socket, which it asked to close
}

// Counts accepted connections too, but not those still pending.
int IrdaOpenSockets() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(Sockets().size());
}

bool DeviceFreeStorage(uint64_t* bytes) {
  ULARGE_INTEGER avail;
  std::wstring root = DeviceRoot() + L"\\";
  // Asks for the bytes available to the calling user, which a quota can make less than the free
  // space of the disk. On failure *bytes is not written.
  if (!GetDiskFreeSpaceExW(root.c_str(), &avail, nullptr, nullptr)) return false;
  uint64_t free = avail.QuadPart;
  std::wstring cap = Env(L"SAFEBINDER_DEVICE_FREE");
  if (!cap.empty()) {
    wchar_t* end = nullptr;
    unsigned long long v = wcstoull(cap.c_str(), &end, 10);
    // The setting can lower the figure but not raise it, and it must be a number to its last
    // character: 5000000 caps a larger value, 5000k is ignored.
    if (end && *end == 0 && v < free) free = v;
  }
  *bytes = free;
  return true;
}

}  // namespace sb
