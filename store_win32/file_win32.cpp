// The host file system on Windows: CreateFileW with share mode 0 for the
// read-write modes and FILE_SHARE_READ for kReadShared, so a second open of a
// wallet fails while it is open.
#include <windows.h>
#include <winternl.h>

#include <string>

#include "platform/owners.h"
#include "platform/wide.h"
#include "store/file_io.h"

// A positioned read on the handle. Reads go here rather than through
// ReadFile with an OVERLAPPED offset: under Wine that call also queues a
// completion through the server, about 55 us a call (a walk of a 136 MB
// wallet in 256 KiB reads paid 30 ms for it, more on a busy machine), while
// this one is a plain positioned read. The handle is synchronous: the call
// returns when the read is done.
extern "C" NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext,
                                     PIO_STATUS_BLOCK io, PVOID buffer, ULONG length, PLARGE_INTEGER offset,
                                     PULONG key);

namespace sb {
namespace {

constexpr NTSTATUS kEndOfFile = static_cast<NTSTATUS>(0xC0000011L);  // STATUS_END_OF_FILE

class Win32File : public File {
 public:
  explicit Win32File(HANDLE h) : owner_(h), h_(h) {}

  int64_t ReadAt(uint64_t offset, void* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      LARGE_INTEGER at;
      at.QuadPart = static_cast<LONGLONG>(offset + done);
      const ULONG want = size - done > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size - done);
      IO_STATUS_BLOCK io{};
      const NTSTATUS status = NtReadFile(h_, nullptr, nullptr, nullptr, &io, static_cast<char*>(buf) + done, want, &at,
                                         nullptr);
      if (status == kEndOfFile) break;
      if (status < 0) return -1;
      if (io.Information == 0) break;
      done += io.Information;
    }
    return static_cast<int64_t>(done);
  }

  // Each read names its own offset, so reads do not depend on a shared position.
  bool ReadsFromAnyThread() const override { return true; }

  // Under Wine a read costs a few microseconds however small (the call into
  // Wine's unix side and its checks), about the time to copy tens of KiB.
  size_t ReadAcrossBytes() const override { return 64 * 1024; }

  int64_t WriteAt(uint64_t offset, const void* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      OVERLAPPED ov{};
      const uint64_t at = offset + done;
      ov.Offset = static_cast<DWORD>(at);
      ov.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD want = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
      DWORD put = 0;
      if (!WriteFile(h_, static_cast<const char*>(buf) + done, want, &put, &ov)) {
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      if (put == 0) break;
      done += put;
    }
    return static_cast<int64_t>(done);
  }

  bool Truncate(uint64_t size) override {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(h_, li, nullptr, FILE_BEGIN) && SetEndOfFile(h_);
  }
  bool Flush() override { return FlushFileBuffers(h_) != 0; }
  int64_t Size() override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) return -1;
    return static_cast<int64_t>(li.QuadPart);
  }

 private:
  HandleOwner owner_;
  HANDLE h_;  // lent by owner_
};

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::u16string& path, OpenMode mode) override {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = 0;
    DWORD disposition = OPEN_ALWAYS;
    switch (mode) {
      case OpenMode::kReadWriteOpenOrCreate: disposition = OPEN_ALWAYS; break;
      case OpenMode::kReadWriteExisting: disposition = OPEN_EXISTING; break;
      case OpenMode::kCreateAlways: disposition = CREATE_ALWAYS; break;
      case OpenMode::kCreateNew: disposition = CREATE_NEW; break;
      case OpenMode::kReadShared:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
        break;
    }
    // A journal or a replaced file is never reached through a link: the link
    // itself is opened and refused.
    const bool noLink = mode == OpenMode::kReadWriteExisting || mode == OpenMode::kCreateAlways;
    HANDLE h = CreateFileW(W(path.c_str()), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    std::unique_ptr<File> file(new Win32File(h));
    // Regular files only: a pipe, a console or a device is refused.
    if (GetFileType(h) != FILE_TYPE_DISK) return nullptr;
    if (noLink) {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
          (mode == OpenMode::kReadWriteExisting && info.nNumberOfLinks != 1)) {
        return nullptr;
      }
    }
    return file;
  }

  bool Rename(const std::u16string& from, const std::u16string& to) override {
    return MoveFileExW(W(from.c_str()), W(to.c_str()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  bool RenameNew(const std::u16string& from, const std::u16string& to) override {
    return MoveFileExW(W(from.c_str()), W(to.c_str()), MOVEFILE_WRITE_THROUGH) != 0;
  }
  bool Remove(const std::u16string& path) override { return DeleteFileW(W(path.c_str())) != 0; }
  bool Exists(const std::u16string& path) override {
    return GetFileAttributesW(W(path.c_str())) != INVALID_FILE_ATTRIBUTES;
  }
  bool IsPlainFile(const std::u16string& path) override {
    const DWORD a = GetFileAttributesW(W(path.c_str()));
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  }
  std::u16string ResolvePath(const std::u16string& path) override {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(W(path.c_str()), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return path;
    return std::u16string(reinterpret_cast<const char16_t*>(full), n);
  }
  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return Identity(a, &ia) && Identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }

 private:
  static bool Identity(const std::u16string& path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h = CreateFileW(W(path.c_str()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    HandleOwner owner(h);
    return GetFileInformationByHandle(h, info) != 0;
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace sb
