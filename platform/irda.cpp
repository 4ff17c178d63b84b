#include "platform/irda.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "beam/loopback.h"
#include "platform/device_paths.h"
#include "store/bytes.h"

namespace sb {
namespace {

struct IrdaEntry {
  std::string service;
  std::wstring peerFile;
  bool nonBlocking = false;
  HANDLE peerLock = INVALID_HANDLE_VALUE;  // the peer file, holding its live lock
  // Accepted, no byte seen yet; whether accepted non-blocking (as its
  // listener was then).
  struct Pending {
    SOCKET s;
    bool nonBlocking;
  };
  std::vector<Pending> pending;
  // The peer files the last discovery on this socket found live, with their
  // ports, and when: a connect right after it need not read the file again.
  std::map<std::string, int> found;
  ULONGLONG foundAt = 0;
};

constexpr ULONGLONG kFoundFreshMs = 1000;

std::mutex g_mutex;
std::map<SOCKET, IrdaEntry>& Sockets() {
  static std::map<SOCKET, IrdaEntry> sockets;
  return sockets;
}
std::atomic<uint32_t> g_deviceId{0};

bool IsIrda(SOCKET s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Sockets().count(s) != 0;
}

std::wstring Env(const wchar_t* name) {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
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
DosFileName WineDosFileName() {
  static DosFileName f = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  return f;
}

std::wstring FromHostPath(const std::wstring& path) {
  DosFileName dos = WineDosFileName();
  if (!path.empty() && path[0] == L'/' && dos) {
    WCHAR* w = dos(Utf8(path).c_str());
    if (!w) return std::wstring();
    std::wstring out(w);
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

// *held (when given) tells whether the file's listener holds the live lock.
bool ReadPeerFile(const std::wstring& path, int* port, std::string* name, bool* held = nullptr) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buf[kPeerLineMax + 1];
  DWORD n = 0;
  BOOL ok = ReadFile(h, buf, sizeof buf, &n, nullptr);
  if (held) {
    OVERLAPPED at{};
    at.Offset = kLiveLockOffset;
    if (LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      UnlockFileEx(h, 0, 1, 0, &at);
    else
      *held = GetLastError() == ERROR_LOCK_VIOLATION;
  }
  CloseHandle(h);
  if (!ok || n == 0 || n > kPeerLineMax) return false;
  return ParsePeerFileLine(std::string(buf, n), port, name);
}

// True when the port takes a connection within half a second.
bool PortIsLive(int port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  u_long one = 1;
  ::ioctlsocket(s, FIONBIO, &one);
  sockaddr_in a = Loopback(port);
  bool live = false;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    live = true;
  } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set w, e;
    FD_ZERO(&w);
    FD_ZERO(&e);
    FD_SET(s, &w);
    FD_SET(s, &e);
    timeval t{0, 500000};
    // A refused connection shows in the exception set, a taken one only
    // in the write set.
    live = ::select(0, nullptr, &w, &e, &t) > 0 && FD_ISSET(s, &w) && !FD_ISSET(s, &e);
  }
  ::closesocket(s);
  return live;
}

// 1: readable, 0: not yet, -1: closed or failed. A socket accepted from a
// non-blocking listener is itself non-blocking: one peek tells.
int PeekFirstByte(SOCKET s, bool nonBlocking) {
  char b;
  if (nonBlocking) {
    int n = ::recv(s, &b, 1, MSG_PEEK);
    if (n > 0) return 1;
    return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  }
  fd_set r;
  FD_ZERO(&r);
  FD_SET(s, &r);
  timeval t{0, 0};
  if (::select(0, &r, nullptr, nullptr, &t) <= 0) return 0;
  int n = ::recv(s, &b, 1, MSG_PEEK);
  return n > 0 ? 1 : -1;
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
      pc.QuadPart = pc.QuadPart * 6364136223846793005ll + 1;
    } while (id == 0);
  }
  uint32_t expected = 0;
  g_deviceId.compare_exchange_strong(expected, id);
  return g_deviceId.load();
}

void SetIrdaDeviceId(uint32_t id) { g_deviceId.store(id); }

std::string IrdaDeviceName() {
  std::wstring name = Env(L"SAFEBINDER_IRDA_NAME");
  if (name.empty()) {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(buf, &n)) name.assign(buf, n);
  }
  return CutDeviceName(Utf8(name));
}

namespace {

// The folder for the current setting, made and checked; empty when it
// cannot be.
std::wstring MakeMeetingFolder(const std::wstring& setting) {
  std::wstring folder = setting;
  if (!folder.empty()) {
    folder = FromHostPath(folder);
  } else if (WineDosFileName()) {
    std::wstring tmp = Env(L"TMPDIR");
    if (tmp.empty() || tmp[0] != L'/') tmp = L"/tmp";
    folder = FromHostPath(tmp + L"/safebinder-irda");
  } else {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return std::wstring();
    folder = std::wstring(buf, n) + L"safebinder-irda";
  }
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty()) return folder;
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::wstring();
  return folder;
}

std::mutex g_folderMutex;
std::wstring g_folderSetting, g_folder;  // the last folder made, for its setting

// The folder, made once for each setting: discovery and connect then cost
// no file system calls for it. `make` checks it again (for publishing).
std::wstring MeetingFolder(bool make) {
  const std::wstring setting = Env(L"SAFEBINDER_IRDA_DIR");
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (!make && !g_folder.empty() && setting == g_folderSetting) return g_folder;
  }
  std::wstring folder = MakeMeetingFolder(setting);
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folderSetting = setting;
  g_folder = folder;
  return folder;
}

}  // namespace

std::wstring IrdaMeetingFolder() { return MeetingFolder(true); }

SOCKET IrdaSocket(int af, int type, int protocol) {
  if (af != kIrdaAddressFamily) return ::socket(af, type, protocol);
  if (type != SOCK_STREAM) {
    WSASetLastError(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  std::lock_guard<std::mutex> lock(g_mutex);
  Sockets()[s] = IrdaEntry();
  return s;
}

int IrdaBind(SOCKET s, const sockaddr* address, int length) {
  if (!IsIrda(s)) return ::bind(s, address, length);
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
  std::wstring folder = IrdaMeetingFolder();
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || folder.empty()) {
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
  }
  // Written under another name and renamed, so a reader never sees half a line.
  std::wstring file = folder + L"\\" + Wide(PeerFileName(IrdaDeviceId(), service));
  std::wstring temp = file + L".tmp" + std::to_wstring(GetCurrentProcessId());
  std::string line = PeerFileLine(ntohs(a.sin_port), IrdaDeviceName());
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
            written == line.size();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // The live lock, on a reading handle held until the file is removed: it
  // lets readers, the rename and the removal share the file.
  h = INVALID_HANDLE_VALUE;
  if (ok) {
    h = CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    at.Offset = kLiveLockOffset;
    if (h != INVALID_HANDLE_VALUE) LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  }
  if (!ok || !MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(temp.c_str());
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Sockets().find(s);
  if (it == Sockets().end()) {
    DeleteFileW(file.c_str());  // closed meanwhile
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  it->second.peerFile = file;
  it->second.peerLock = h;
  return 0;
}

SOCKET IrdaAccept(SOCKET s, sockaddr* address, int* length) {
  std::string service;
  bool nonBlocking;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it == Sockets().end()) return ::accept(s, address, length);
    service = it->second.service;
    nonBlocking = it->second.nonBlocking;
  }
  for (;;) {
    // Take every waiting connection without blocking: a non-blocking
    // listener says so itself (each select is a trip to Wine's server).
    std::vector<IrdaEntry::Pending> fresh;
    // A fresh connection from a non-blocking listener is looked at at once:
    // one that has spoken ends the search (no further accept to find that
    // none waits), one that has not waits with the others.
    SOCKET ready = INVALID_SOCKET;
    for (;;) {
      if (!nonBlocking) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(s, &r);
        timeval t{0, 0};
        int waiting = ::select(0, &r, nullptr, nullptr, &t);
        if (waiting < 0) return INVALID_SOCKET;
        if (waiting == 0) break;
      }
      SOCKET c = ::accept(s, nullptr, nullptr);
      if (c == INVALID_SOCKET) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) break;
        for (const auto& f : fresh) ::closesocket(f.s);
        return INVALID_SOCKET;
      }
      BOOL one = TRUE;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
      if (nonBlocking) {
        const int state = PeekFirstByte(c, true);
        if (state > 0) {
          ready = c;
          break;
        }
        if (state < 0) {
          ::closesocket(c);
          continue;
        }
      }
      fresh.push_back({c, nonBlocking});
    }
    std::vector<IrdaEntry::Pending> pending;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      auto it = Sockets().find(s);
      if (it == Sockets().end()) {
        for (const auto& f : fresh) ::closesocket(f.s);
        if (ready != INVALID_SOCKET) ::closesocket(ready);
        WSASetLastError(WSAENOTSOCK);
        return INVALID_SOCKET;
      }
      pending.swap(it->second.pending);
    }
    // The fresh ones a non-blocking listener took were looked at already.
    std::vector<IrdaEntry::Pending> keep;
    if (nonBlocking)
      keep = fresh;
    else
      pending.insert(pending.end(), fresh.begin(), fresh.end());
    SOCKET chosen = ready;
    for (const auto& c : pending) {
      int state = chosen == INVALID_SOCKET ? PeekFirstByte(c.s, c.nonBlocking) : 0;
      if (state > 0)
        chosen = c.s;
      else if (state < 0)
        ::closesocket(c.s);  // a probe, or gone before it spoke
      else
        keep.push_back(c);
    }
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      auto it = Sockets().find(s);
      if (it != Sockets().end()) {
        it->second.pending.insert(it->second.pending.end(), keep.begin(), keep.end());
      } else {
        for (const auto& c : keep) ::closesocket(c.s);
      }
      if (chosen != INVALID_SOCKET) Sockets()[chosen] = IrdaEntry();
    }
    if (chosen != INVALID_SOCKET) {
      if (address && length && *length >= static_cast<int>(sizeof(IrdaAddress))) {
        IrdaAddress a{};
        a.family = kIrdaAddressFamily;
        for (size_t i = 0; i < service.size() && i < sizeof a.serviceName - 1; ++i) a.serviceName[i] = service[i];
        memcpy(address, &a, sizeof a);
        *length = sizeof a;
      }
      return chosen;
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
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
    if (it != Sockets().end() && GetTickCount64() - it->second.foundAt < kFoundFreshMs) {
      auto f = it->second.found.find(PeerFileName(id, service));
      if (f != it->second.found.end()) port = f->second;
    }
  }
  std::wstring folder = port ? std::wstring() : MeetingFolder(false);
  std::string name;
  if (!ValidServiceName(service) ||
      (!port && (folder.empty() || !ReadPeerFile(folder + L"\\" + Wide(PeerFileName(id, service)), &port, &name)))) {
    WSASetLastError(WSAECONNREFUSED);
    return SOCKET_ERROR;
  }
  sockaddr_in in = Loopback(port);
  return ::connect(s, reinterpret_cast<sockaddr*>(&in), sizeof in);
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
    FindClose(find);
  }
  std::sort(names.begin(), names.end());
  const size_t room = (static_cast<size_t>(*length) - 4) / kIrdaDeviceRecordSize;
  uint8_t* out = reinterpret_cast<uint8_t*>(value);
  uint32_t count = 0;
  const uint32_t self = IrdaDeviceId();
  std::map<std::string, int> found;
  for (const std::wstring& n : names) {
    if (count >= room) break;
    uint32_t id;
    std::string service, deviceName;
    int port;
    if (!ParsePeerFileName(Utf8(n), &id, &service) || id == self) continue;
    // A file whose listener holds its lock is live; any other (a listener
    // gone without removing it, or one that takes no lock) is probed.
    bool held = false;
    if (!ReadPeerFile(folder + L"\\" + n, &port, &deviceName, &held) || (!held && !PortIsLive(port))) continue;
    PutDeviceRecord(out + 4 + kIrdaDeviceRecordSize * count, id, deviceName);
    found[Utf8(n)] = port;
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
      if (r.fd_count < FD_SETSIZE) FD_SET(c.s, &r);
  }
  timeval t{ms / 1000, (ms % 1000) * 1000};
  ::select(0, &r, nullptr, nullptr, &t);
}

int IrdaIoctlSocket(SOCKET s, long command, u_long* argument) {
  int r = ::ioctlsocket(s, command, argument);
  if (r == 0 && command == static_cast<long>(FIONBIO) && argument) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sockets().find(s);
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
      entry = it->second;
      Sockets().erase(it);
    }
  }
  if (!entry.peerFile.empty()) DeleteFileW(entry.peerFile.c_str());
  if (entry.peerLock != INVALID_HANDLE_VALUE) CloseHandle(entry.peerLock);
  for (const auto& c : entry.pending) ::closesocket(c.s);
  return ::closesocket(s);
}

int IrdaOpenSockets() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(Sockets().size());
}

bool DeviceFreeStorage(uint64_t* bytes) {
  ULARGE_INTEGER avail;
  std::wstring root = DeviceRoot() + L"\\";
  if (!GetDiskFreeSpaceExW(root.c_str(), &avail, nullptr, nullptr)) return false;
  uint64_t free = avail.QuadPart;
  std::wstring cap = Env(L"SAFEBINDER_DEVICE_FREE");
  if (!cap.empty()) {
    wchar_t* end = nullptr;
    unsigned long long v = wcstoull(cap.c_str(), &end, 10);
    if (end && *end == 0 && v < free) free = v;
  }
  *bytes = free;
  return true;
}

}  // namespace sb
