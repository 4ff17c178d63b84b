// The host file system on Windows: CreateFileW with share mode 0 for the
// read-write modes and FILE_SHARE_READ for kReadShared, so a second open of a
// wallet fails while it is open.
#include <windows.h>

#include <string>

#include "platform/wide.h"
#include "store/file_io.h"

namespace sb {
namespace {

// Implements the store's File and FileSystem over Win32 handles. Open turns a mode into
// CreateFileW arguments and returns a File that owns the handle and closes it when destroyed.
// Reads and writes carry their own offset, so they don't depend on the handle's file pointer,
// which Truncate moves.
class Win32File : public File {
 public:
  explicit Win32File(HANDLE h) : h_(h) {}
  ~Win32File() override { CloseHandle(h_); }

  // Loops until `size` bytes are in or the file ends, so a short count means end of file. An error
  // gives -1 even when earlier pieces arrived.
  int64_t ReadAt(uint64_t offset, void* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      OVERLAPPED ov{};
      const uint64_t at = offset + done;
      ov.Offset = static_cast<DWORD>(at);
      // The 64-bit offset travels as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
      ov.OffsetHigh = static_cast<DWORD>(at >> 32);
      // ReadFile counts in a DWORD, so large requests go in pieces of at most 1 GiB: 2.5 GiB takes
      // 1, 1 and 0.5.
      const DWORD want = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
      DWORD got = 0;
      if (!ReadFile(h_, static_cast<char*>(buf) + done, want, &got, &ov)) {
        // With an explicit offset, a read starting at or past the end fails with this code; it is
        // a normal end, not an error.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<int64_t>(done);
  }

  // Unlike ReadAt, a failure after some progress returns the bytes already written, so callers
  // must compare the result with `size`.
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
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer has to move first.
    return SetFilePointerEx(h_, li, nullptr, FILE_BEGIN) && SetEndOfFile(h_);
  }
  bool Flush() override { return FlushFileBuffers(h_) != 0; }
  int64_t Size() override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) return -1;
    return static_cast<int64_t>(li.QuadPart);
  }

 private:
  HANDLE h_;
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
      // CREATE_ALWAYS empties an existing file, while CREATE_NEW fails on one.
      case OpenMode::kCreateAlways: disposition = CREATE_ALWAYS; break;
      case OpenMode::kCreateNew: disposition = CREATE_NEW; break;
      case OpenMode::kReadShared:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
        break;
    }
    HANDLE h = CreateFileW(W(path.c_str()), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<File>(new Win32File(h));
  }

  // Replaces an existing `to`. Without MOVEFILE_COPY_ALLOWED, a move to another volume fails.
  bool Rename(const std::u16string& from, const std::u16string& to) override {
    return MoveFileExW(W(from.c_str()), W(to.c_str()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  bool Remove(const std::u16string& path) override { return DeleteFileW(W(path.c_str())) != 0; }
  // Also true for a directory.
  bool Exists(const std::u16string& path) override {
    return GetFileAttributesW(W(path.c_str())) != INVALID_FILE_ATTRIBUTES;
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace sb
