// An in-memory FileSystem for the store's tests, with faults on demand:
// writes that fail after a number of writes, reads that fail once a number of
// writes have happened, and reads that return at most a few bytes at a time
// (a legal short read). Files opened without sharing cannot be opened again
// until closed, as on the host.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/file_io.h"

namespace sbtest {

struct MemNode {
  std::vector<uint8_t> bytes;
  int openers = 0;
  bool exclusive = false;
};

struct MemFaults {
  long failWritesAfter = -1;      // writes allowed before every later one fails
  long failReadsAfterWrites = -1; // once this many writes happened, reads fail
  size_t maxReadChunk = 0;        // 0: reads return all they can
  long writes = 0;                // counts every successful WriteAt/Truncate
  long flushes = 0;
  uint64_t bytesRead = 0;         // what every ReadAt returned, added up
  long reads = 0;                 // ReadAt calls that returned bytes
  size_t largestRead = 0;         // the most one ReadAt returned
  size_t readAcross = 4096;       // the files' ReadAcrossBytes()
};

class MemFile : public sb::File {
 public:
  MemFile(std::shared_ptr<MemNode> n, MemFaults* f, bool writable)
      : n_(std::move(n)), f_(f), writable_(writable) {}
  ~MemFile() override {
    --n_->openers;
    n_->exclusive = false;
  }
  int64_t ReadAt(uint64_t offset, void* buf, size_t size) override {
    if (f_->failReadsAfterWrites >= 0 && f_->writes >= f_->failReadsAfterWrites) return -1;
    if (offset >= n_->bytes.size()) return 0;
    size_t n = std::min<size_t>(size, n_->bytes.size() - offset);
    if (f_->maxReadChunk && n > f_->maxReadChunk) n = f_->maxReadChunk;
    std::copy(n_->bytes.begin() + offset, n_->bytes.begin() + offset + n, static_cast<uint8_t*>(buf));
    f_->bytesRead += n;
    ++f_->reads;
    f_->largestRead = std::max(f_->largestRead, n);
    return static_cast<int64_t>(n);
  }
  int64_t WriteAt(uint64_t offset, const void* buf, size_t size) override {
    if (!writable_) return -1;
    if (f_->failWritesAfter >= 0 && f_->writes >= f_->failWritesAfter) return -1;
    if (n_->bytes.size() < offset + size) n_->bytes.resize(offset + size);
    std::copy(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + size,
              n_->bytes.begin() + offset);
    ++f_->writes;
    return static_cast<int64_t>(size);
  }
  bool Truncate(uint64_t size) override {
    if (!writable_) return false;
    if (f_->failWritesAfter >= 0 && f_->writes >= f_->failWritesAfter) return false;
    n_->bytes.resize(size);
    ++f_->writes;
    return true;
  }
  bool Flush() override {
    ++f_->flushes;
    return true;
  }
  int64_t Size() override { return static_cast<int64_t>(n_->bytes.size()); }
  size_t ReadAcrossBytes() const override { return f_->readAcross; }

 private:
  std::shared_ptr<MemNode> n_;
  MemFaults* f_;
  bool writable_;
};

class MemFileSystem : public sb::FileSystem {
 public:
  MemFaults faults;
  std::map<std::u16string, std::shared_ptr<MemNode>> files;

  std::unique_ptr<sb::File> Open(const std::u16string& path, sb::OpenMode mode) override {
    auto it = files.find(path);
    const bool exists = it != files.end();
    const bool shared = mode == sb::OpenMode::kReadShared;
    if (!exists && (mode == sb::OpenMode::kReadWriteExisting || shared)) return nullptr;
    if (exists && mode == sb::OpenMode::kCreateNew) return nullptr;
    if (exists && (it->second->exclusive || (!shared && it->second->openers > 0))) return nullptr;
    std::shared_ptr<MemNode> n = exists ? it->second : std::make_shared<MemNode>();
    if (!exists) files[path] = n;
    if (mode == sb::OpenMode::kCreateAlways) n->bytes.clear();
    ++n->openers;
    n->exclusive = !shared;
    return std::unique_ptr<sb::File>(new MemFile(n, &faults, !shared));
  }
  bool Rename(const std::u16string& from, const std::u16string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(from);
    return true;
  }
  bool Remove(const std::u16string& path) override { return files.erase(path) == 1; }
  bool Exists(const std::u16string& path) override { return files.count(path) == 1; }

  std::vector<uint8_t>& Bytes(const std::u16string& path) { return files.at(path)->bytes; }
};

}  // namespace sbtest
