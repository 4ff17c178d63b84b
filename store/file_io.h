// The store's only door to files. Every read and write of a wallet, a forms
// file, an export or a recovery copy goes through a File opened from a
// FileSystem, so tests can put a simulated file system (with faults and power
// cuts) under the store. The host implementations live in file_posix.cpp and
// win/file_win32.cpp.
//
// Ownership: Open returns a File that the caller owns; dropping it closes the
// file. Failure: results of -1 or false; nothing throws. Threads: a File is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sb {

class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes at `offset`. Returns the bytes read (fewer at the
  // end of the file), or -1 on an error.
  virtual int64_t ReadAt(uint64_t offset, void* buf, size_t size) = 0;
  // Writes `size` bytes at `offset`, extending the file as needed. Returns the
  // bytes written: fewer than asked when the storage is full, -1 on an error.
  virtual int64_t WriteAt(uint64_t offset, const void* buf, size_t size) = 0;
  virtual bool Truncate(uint64_t size) = 0;
  // Puts every write so far on the storage.
  virtual bool Flush() = 0;
  // Current size, or -1 on an error.
  virtual int64_t Size() = 0;
};

enum class OpenMode {
  kReadWriteOpenOrCreate,  // read and write, created if missing, no sharing
  kReadWriteExisting,      // read and write, must exist, no sharing
  kCreateAlways,           // read and write, created or emptied, no sharing
  kCreateNew,              // read and write, fails if the file exists, no sharing
  kReadShared,             // read only, must exist; others may read too
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A file opened without sharing cannot be opened again, by this process or
  // another, until it is closed (an exclusive lock on Linux, share mode 0 on
  // Windows). Returns null on failure.
  virtual std::unique_ptr<File> Open(const std::u16string& path, OpenMode mode) = 0;
  // Replaces `to` with `from` in one step.
  virtual bool Rename(const std::u16string& from, const std::u16string& to) = 0;
  virtual bool Remove(const std::u16string& path) = 0;
  virtual bool Exists(const std::u16string& path) = 0;
};

// The host's file system. Paths are UTF-16; on Linux they are converted to UTF-8.
FileSystem& HostFileSystem();

// Reads until `size` bytes, the end of the file or an error: a file may
// return fewer bytes than asked before its end. Returns the bytes read, or -1
// on an error.
int64_t ReadFully(File& file, uint64_t offset, void* buf, size_t size);
// True when all `size` bytes at `offset` were read.
inline bool ReadExactly(File& file, uint64_t offset, void* buf, size_t size) {
  return ReadFully(file, offset, buf, size) == static_cast<int64_t>(size);
}

}  // namespace sb
