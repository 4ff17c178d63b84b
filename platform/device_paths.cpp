/*
 * Translates between device paths and host paths, and supplies the time from a replaceable clock.
 * Resolving normalises a device path first, then puts it beneath the documents folder or the root;
 * the way back strips the same two folders, documents first. Both folders are looked up again for
 * each translation that needs them. The time functions go through one atomic pointer, where null
 * stands for the real system clock.
 */
#include "platform/device_paths.h"

#include <atomic>

#include "platform/device_folders.h"

namespace sb {
namespace {

using device_folders_detail::TrimTrailingSlashes;

// Ignores case, and the match must end at a whole folder name: for "\My Documents", "\my
// documents\x.wal" matches, but "\My Documents2" does not, since the character after the prefix is
// no backslash.
bool SameFolderPrefix(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                           static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
    return false;
  return path.size() == folder.size() || path[folder.size()] == L'\\';
}

// A device path's parts must be plain names: no "..", no drive colon, no
// characters a file name cannot hold. "." parts are dropped.
bool NormaliseDevicePath(const wchar_t* path, std::wstring* out) {
  std::wstring result;
  const wchar_t* p = path;
  while (*p) {
    while (*p == L'\\' || *p == L'/') ++p;
    const wchar_t* start = p;
    while (*p && *p != L'\\' && *p != L'/') {
      wchar_t c = *p;
      if (c < 32 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
          c == L'>' || c == L'|')
        return false;
      ++p;
    }
    std::wstring part(start, p);
    // A trailing slash leaves an empty part, so "\temp//a\.\b\" becomes "\temp\a\b".
    if (part.empty() || part == L".") continue;
    if (part == L"..") return false;
    result += L'\\';
    result += part;
  }
  *out = result;  // "" for the root itself
  return true;
}

class RealClock : public TickSource {
 public:
  void SystemTimeNow(SYSTEMTIME* utc) override { GetSystemTime(utc); }
  uint32_t TickCount() override { return GetTickCount(); }
};

RealClock g_realClock;
std::atomic<TickSource*> g_tickSource{nullptr};

TickSource* Clock() {
  TickSource* s = g_tickSource.load();
  return s ? s : &g_realClock;
}

}  // namespace

std::wstring DeviceRoot() { return DeviceRootSetting(); }

std::wstring DocumentsFolder() { return DocumentsFolderSetting(); }

bool IsDevicePath(const wchar_t* path) {
  return path && path[0] == L'\\' && path[1] != L'\\';
}

std::wstring ResolveDevicePath(const wchar_t* path) {
  if (!path) return std::wstring();
  if (!IsDevicePath(path)) return std::wstring(path);
  std::wstring rel;
  if (!NormaliseDevicePath(path, &rel)) return std::wstring();
  static const wchar_t kDocs[] = L"\\My Documents";
  const size_t docsLen = sizeof(kDocs) / sizeof(kDocs[0]) - 1;
  // Tested before the root because the documents folder may lie outside it. The prefix is 13
  // characters, so "\My Documents\x.wal" keeps "\x.wal".
  if (SameFolderPrefix(rel, kDocs)) return DocumentsFolder() + rel.substr(docsLen);
  std::wstring root = DeviceRoot();
  if (rel.empty()) return root.size() == 2 && root[1] == L':' ? root + L"\\" : root;
  // rel begins with a backslash, so the root gives up its own: "C:\" and "\temp" join as
  // "C:\temp".
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  return root + rel;
}

std::wstring DevicePathFromHost(const wchar_t* hostPath) {
  if (!hostPath || !*hostPath) return std::wstring();
  std::wstring host = hostPath;
  TrimTrailingSlashes(&host);
  std::wstring docs = DocumentsFolder();
  // Documents go first: where that folder lies inside the root, the root test would also match and
  // return its real subfolder name instead of "\My Documents".
  if (SameFolderPrefix(host, docs)) return L"\\My Documents" + host.substr(docs.size());
  std::wstring root = DeviceRoot();
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  if (SameFolderPrefix(host, root) || CompareStringOrdinal(host.c_str(), -1, root.c_str(), -1, TRUE) == CSTR_EQUAL) {
    std::wstring rest = host.substr(root.size());
    return rest.empty() ? L"\\" : rest;
  }
  return std::wstring();
}

void DeviceSystemTime(SYSTEMTIME* utc) { Clock()->SystemTimeNow(utc); }

void DeviceLocalTime(SYSTEMTIME* local) {
  SYSTEMTIME utc;
  Clock()->SystemTimeNow(&utc);
  // If the conversion to local time fails, the caller gets UTC rather than an unfilled structure.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, local)) *local = utc;
}

uint32_t DeviceTickCount() { return Clock()->TickCount(); }

void SetTickSourceForTesting(TickSource* source) { g_tickSource.store(source); }

namespace {
int64_t ToFileTime(const SYSTEMTIME& st) {
  FILETIME ft{};
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
}  // namespace

ManualTickSource::ManualTickSource() : ticks_(GetTickCount()) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  fileTime100ns_ = ToFileTime(now);
}

ManualTickSource::ManualTickSource(const SYSTEMTIME& start)
    : fileTime100ns_(ToFileTime(start)), ticks_(0) {}

void ManualTickSource::SystemTimeNow(SYSTEMTIME* utc) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(fileTime100ns_ & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime100ns_) >> 32);
  if (!FileTimeToSystemTime(&ft, utc)) GetSystemTime(utc);
}

uint32_t ManualTickSource::TickCount() { return ticks_; }

void ManualTickSource::AdvanceMs(int64_t ms) {
  // One millisecond is 10000 units of 100 ns. The time stops at zero when moved back too far,
  // while the tick count wraps modulo 2^32, so a negative step subtracts: 5000 ticks advanced by
  // -1000 give 4000.
  fileTime100ns_ += ms * 10000;
  if (fileTime100ns_ < 0) fileTime100ns_ = 0;
  ticks_ += static_cast<uint32_t>(ms);
}

}  // namespace sb
