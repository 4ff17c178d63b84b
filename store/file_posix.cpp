// The host file system on Linux: positional reads and writes on a descriptor,
// with an advisory flock standing in for Windows' share modes (exclusive for
// the read-write modes, shared for kReadShared), so a second open of a wallet
// fails as it does on the device.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/file_io.h"

namespace sb {
namespace {

// Input is UTF-16 and may hold lone surrogates; the result is well-formed UTF-8 either way,
// because each unit or pair is first turned into one code point and then written as one to four
// bytes by its size.
std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F
      // 98 80. The extra ++i skips the second half, which would otherwise be read again as a lone
      // surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a pair has no UTF-8 form, so the replacement character takes its place.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // These defaults hold for a byte that starts no sequence and for a sequence cut off by the end
    // of the string: one replacement character, one byte forward, so the loop keeps advancing.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // The reverse of the pairing in ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose upper bits
      // 0x3D give D83D and lower ten bits 0x200 give DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

class PosixFile : public File {
 public:
  // Takes over the descriptor. Closing it in the destructor also drops the flock taken in
  // OpenFile, so the lock lasts as long as the File.
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  int64_t ReadAt(uint64_t offset, void* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      // pread may return less than asked before the end of the file, so the loop asks for the rest
      // from where the last call stopped.
      ssize_t n = ::pread(fd_, static_cast<char*>(buf) + done, size - done,
                          static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // An error discards the count of bytes already read, unlike in WriteAt.
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  int64_t WriteAt(uint64_t offset, const void* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, static_cast<const char*>(buf) + done, size - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // Bytes already written are reported rather than the error: if 4096 of 10000 go out and
        // the next call finds the disk full, the result is 4096. Only a failure before the first
        // byte gives -1.
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  bool Truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }
  bool Flush() override { return ::fsync(fd_) == 0; }
  bool ReadsFromAnyThread() const override { return true; }  // pread keeps no file position
  int64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

 private:
  int fd_;
};

// One per thread, so an Open on another thread cannot replace the cause before the caller asks for
// it.
thread_local OpenError gLastOpenError = OpenError::None;

OpenError ErrorOf(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return OpenError::NotFound;
    case EACCES: case EPERM: case EROFS: return OpenError::Denied;
    // What flock with LOCK_NB reports when another open holds a conflicting lock.
    case EWOULDBLOCK: return OpenError::InUse;
    // ELOOP is what O_NOFOLLOW gives for a link, EISDIR a folder opened for writing; EINVAL is
    // also set by OpenFile itself when it refuses a file.
    case ELOOP: case EINVAL: case EISDIR: case ENXIO: return OpenError::NotRegular;
    default: return OpenError::Other;
  }
}

class PosixFileSystem : public FileSystem {
 public:
  OpenError LastOpenError() override { return gLastOpenError; }
  std::unique_ptr<File> Open(const std::u16string& path, OpenMode mode) override {
    std::unique_ptr<File> f = OpenFile(path, mode);
    // The cause travels in errno, so nothing that could change it may come between OpenFile's
    // return and this line.
    gLastOpenError = f ? OpenError::None : ErrorOf(errno);
    return f;
  }

 private:
  std::unique_ptr<File> OpenFile(const std::u16string& path, OpenMode mode) {
    const std::string p = ToUtf8(path);
    // Non-blocking, so a FIFO is refused below instead of waited on.
    int flags = O_CLOEXEC | O_NONBLOCK;
    bool shared = false;
    switch (mode) {
      case OpenMode::kReadWriteOpenOrCreate: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::kReadWriteExisting: flags |= O_RDWR | O_NOFOLLOW; break;
      case OpenMode::kCreateAlways: flags |= O_RDWR | O_CREAT | O_NOFOLLOW; break;
      // O_EXCL with O_CREAT also fails on a link, even a dangling one, so O_NOFOLLOW is not needed
      // here.
      case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      case OpenMode::kReadShared: flags |= O_RDONLY; shared = true; break;
    }
    int fd = ::open(p.c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    // The checks look at the opened descriptor, not the path, so the name cannot come to mean
    // another file between check and use. Once the file is known to be regular, O_NONBLOCK has
    // done its work and is cleared.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (mode == OpenMode::kReadWriteExisting && st.st_nlink != 1) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(fd);
      // A refused file type or link count sets no errno of its own; this value makes ErrorOf
      // answer NotRegular.
      errno = EINVAL;
      return nullptr;
    }
    // A flock belongs to the open file description, so a second Open conflicts even within this
    // process. Several kReadShared opens can coexist; LOCK_NB makes a conflict fail at once
    // instead of waiting.
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      ::close(fd);
      return nullptr;
    }
    // Emptying waits for the lock, so a file in use elsewhere is never cut.
    if (mode == OpenMode::kCreateAlways && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<File>(new PosixFile(fd));
  }

 public:

  bool Rename(const std::u16string& from, const std::u16string& to) override {
    // rename replaces an existing target atomically, but only within one file system; across two
    // it fails.
    return std::rename(ToUtf8(from).c_str(), ToUtf8(to).c_str()) == 0;
  }
  bool RenameNew(const std::u16string& from, const std::u16string& to) override {
    // A second name first (refused when `to` exists), then the old one goes.
    const std::string f = ToUtf8(from);
    return ::link(f.c_str(), ToUtf8(to).c_str()) == 0 && ::unlink(f.c_str()) == 0;
  }
  bool Remove(const std::u16string& path) override { return ::unlink(ToUtf8(path).c_str()) == 0; }
  bool Exists(const std::u16string& path) override {
    struct stat st;
    // lstat looks at the name itself, so a link whose target is gone still counts as existing.
    return ::lstat(ToUtf8(path).c_str(), &st) == 0;
  }
  bool IsPlainFile(const std::u16string& path) override {
    struct stat st;
    return ::lstat(ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  }
  std::u16string ResolvePath(const std::u16string& path) override {
    const std::string p = ToUtf8(path);
    char full[PATH_MAX];
    // realpath succeeds only when the whole path exists.
    if (::realpath(p.c_str(), full)) return FromUtf8(full);
    // A file not made yet: its folder resolved, its own name kept.
    const size_t slash = p.find_last_of('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (::realpath(folder.c_str(), full)) {
      std::string r(full);
      // The root already ends in a slash; adding another would give "//name".
      if (r != "/") r.push_back('/');
      return FromUtf8(r + name);
    }
    return path;
  }
  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    struct stat sa, sb;
    // stat follows links, and device plus inode number identify a file, so hard links and links to
    // one file compare as the same.
    return ::stat(ToUtf8(a).c_str(), &sa) == 0 && ::stat(ToUtf8(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  bool FlushFolder(const std::u16string& path) override {
    std::string p = ToUtf8(path);
    const size_t slash = p.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    // On Linux a new or renamed entry is made durable by fsync on its folder; flushing the file
    // alone does not promise that. A read-only descriptor is enough for it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  // Built on the first call, which C++ makes safe across threads, and shared by all callers. The
  // object has no fields; the last open error is kept per thread outside it.
  static PosixFileSystem fs;
  return fs;
}

}  // namespace sb
