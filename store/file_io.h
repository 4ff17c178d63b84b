// The store's only door to files. Every read and write of a wallet, a forms
// file, an export or a recovery copy goes through a File opened from a
// FileSystem, so tests can put a simulated file system (with faults and power
// cuts) under the store. The host implementations live in file_posix.cpp and
// win/file_win32.cpp.
//
// Ownership: Open returns a File that the caller owns; dropping it closes the
// file. Failure: results of -1 or false; nothing throws. Threads: a File is
// used by one thread at a time (reads may overlap where ReadsFromAnyThread).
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
  // Whether ReadAt may run on several threads at once (positioned reads of
  // the host); everything else stays with one thread at a time.
  virtual bool ReadsFromAnyThread() const { return false; }
  // How many bytes between two wanted pieces a reader reads across rather
  // than make one more read: what one read costs, in bytes copied. A read of
  // the host is cheap natively; under Wine each one costs what copying tens
  // of KiB does.
  virtual size_t ReadAcrossBytes() const { return 4 * 1024; }
  // A hint that the file is about to grow to `size` bytes; a file in
  // memory takes (some of) the room at once instead of growing step by step.
  virtual void ExpectSize(uint64_t /*size*/) {}
};

// Every mode opens regular files only: a FIFO, a device or a folder is
// refused (never waited on). Files are created owner-only.
enum class OpenMode {
  kReadWriteOpenOrCreate,  // read and write, created if missing, no sharing
  kReadWriteExisting,      // read and write, must exist, no sharing; never through
                           // a link, and refused when the file has more than one name
  kCreateAlways,           // read and write, created or emptied, no sharing; never through a link
  kCreateNew,              // read and write, fails if anything (a link too) has the name, no sharing
  kReadShared,             // read only, must exist; others may read too, no one may write
};

// Why the last Open on this thread failed, as far as the host tells.
enum class OpenError { None, NotFound, Denied, InUse, NotRegular, Other };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The cause of this thread's last failed Open (None when unknown).
  virtual OpenError LastOpenError() { return OpenError::None; }
  // A file opened without sharing cannot be opened again, by this process or
  // another, until it is closed (an exclusive lock on Linux, share mode 0 on
  // Windows). Returns null on failure.
  virtual std::unique_ptr<File> Open(const std::u16string& path, OpenMode mode) = 0;
  // Replaces `to` with `from` in one step.
  virtual bool Rename(const std::u16string& from, const std::u16string& to) = 0;
  virtual bool Remove(const std::u16string& path) = 0;
  virtual bool Exists(const std::u16string& path) = 0;
  // The path of the file itself, links resolved (for a missing file: its
  // folder's). File systems without links give the path back.
  virtual std::u16string ResolvePath(const std::u16string& path) { return path; }
  // Whether the name is a regular file of one name, not a link.
  virtual bool IsPlainFile(const std::u16string& path) { return Exists(path); }
  // Whether both paths name the same existing file, whatever the path.
  virtual bool SameFile(const std::u16string& a, const std::u16string& b) {
    return Exists(a) && ResolvePath(a) == ResolvePath(b);
  }
  // Gives `from` the name `to` in one step, failing when `to` exists.
  virtual bool RenameNew(const std::u16string& from, const std::u16string& to) {
    return !Exists(to) && Rename(from, to);
  }
  // Puts the folder holding `path` (its names: creations, renames, removals)
  // on the storage.
  virtual bool FlushFolder(const std::u16string& path) {
    (void)path;
    return true;
  }
};

// Puts `size` bytes in place of the file `path` (made if missing): written
// to a new file beside it (CreateUniqueBeside), flushed, then renamed over
// `path` in one step, so the name never holds half the bytes.
enum class ReplaceResult { Done, CannotCreate, CannotReplace };
ReplaceResult ReplaceFileWith(FileSystem& fs, const std::u16string& path, const void* data, size_t size);

// Creates a file beside `path` whose name ends in `tag` and random letters,
// exclusively (never through a link, never over another file). Its name
// goes to `made`. Null when no such file could be made.
std::unique_ptr<File> CreateUniqueBeside(FileSystem& fs, const std::u16string& path, const std::u16string& tag,
                                         std::u16string* made);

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
