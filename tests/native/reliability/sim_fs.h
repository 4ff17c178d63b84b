// A simulated file system for the reliability tests and the fuzz targets.
//
// Each file keeps a durable image (what the storage holds) and the list of
// writes and truncates made since its last flush; reads see both. Every
// WriteAt, Truncate and Flush on a writable handle, and every Rename and
// Remove, is one numbered point. Armed at the Nth point from now, the file
// system either fails that call (FailOnce; FailAlways: from then on;
// ShortWrite: the write puts down only part of its bytes; DiskFull: from
// then on no write may grow the storage beyond what it held then) or cuts
// the power (PowerCut): that call and every later one fail until Reboot,
// which turns every file into its durable image with each unflushed write
// applied, dropped or torn in 512-byte sectors, as the seed says (seed 0
// applies every pending write, seed 1 drops them all, others mix).
//
// Durability of names: by default a Rename or a Remove is durable as soon
// as it returns, and so is the creation of a file (its contents are not:
// they follow the file's writes and flushes). With namesNeedFolderFlush, as
// on a real file system, every name in a folder is as it was at the folder's
// last FlushFolder (or Put) until the next one: a power cut undoes the
// creations, renames and removals since. FlushFolder is no numbered point.
// Either way a rename carries the file's pending writes with it. With the
// option on, start afresh with Clear(), not files.clear().
//
// Files opened without sharing cannot be opened again until closed, as on
// the host; Reboot closes every handle (later calls on them fail).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/file_io.h"

namespace sbtest {

enum class FaultKind { None, FailOnce, FailAlways, ShortWrite, DiskFull, PowerCut };
const char* FaultName(FaultKind kind);

struct SimOp {
  bool truncate = false;
  uint64_t offset = 0;         // write: where; truncate: the new size
  std::vector<uint8_t> bytes;  // write only
};

struct SimNode {
  std::vector<uint8_t> durable;
  std::vector<uint8_t> current;
  std::vector<SimOp> pending;
  int openers = 0;
  bool exclusive = false;
};

class SimFileSystem : public sb::FileSystem {
 public:
  std::unique_ptr<sb::File> Open(const std::u16string& path, sb::OpenMode mode) override;
  bool Rename(const std::u16string& from, const std::u16string& to) override;
  bool Remove(const std::u16string& path) override;
  bool Exists(const std::u16string& path) override;
  bool FlushFolder(const std::u16string& path) override;

  // Names durable only once their folder is flushed (see above).
  bool namesNeedFolderFlush = false;
  // No files, durable or not.
  void Clear();

  // Points counted so far.
  uint64_t points() const { return points_; }
  // The fault hits the n-th point from now (n >= 1).
  void Arm(FaultKind kind, uint64_t n, uint32_t seed = 0);
  void Disarm();
  bool fired() const { return fired_; }
  bool powerOff() const { return powerOff_; }
  // Cuts the power now (between two calls), as a fault would; Reboot next.
  void CutPower(uint32_t seed);
  // After a power cut: every file becomes its crash image, handles die,
  // the power comes back and nothing is armed.
  void Reboot();
  // Every file's pending writes become durable (test set-up).
  void SyncAll();

  // The current view of a file's bytes; null when there is no such file.
  const std::vector<uint8_t>* Bytes(const std::u16string& path) const;
  // Puts a file with these bytes, durable at once.
  void Put(const std::u16string& path, const std::vector<uint8_t>& bytes);
  bool IsOpen(const std::u16string& path) const;

  std::map<std::u16string, std::shared_ptr<SimNode>> files;

  // Internal: called by the file handles.
  enum class Gate { Go, Fail, Short, Full };
  Gate Pass();                   // counts a point and says what the call does
  bool Alive(uint64_t gen) const { return gen == generation_ && !powerOff_; }
  uint64_t generation() const { return generation_; }
  uint64_t FreeBytes() const;    // room left while the disk is full
  bool diskFull() const { return diskFull_; }

 private:
  uint64_t TotalBytes() const;
  // The names as the storage holds them (namesNeedFolderFlush).
  std::map<std::u16string, std::shared_ptr<SimNode>> durableNames_;

  uint64_t points_ = 0;
  uint64_t target_ = 0;
  FaultKind kind_ = FaultKind::None;
  uint32_t seed_ = 0;
  bool fired_ = false;
  bool failAlways_ = false;
  bool powerOff_ = false;
  bool diskFull_ = false;
  uint64_t capacity_ = 0;
  uint64_t generation_ = 1;
};

}  // namespace sbtest
