/*
 * Keeps files in memory and injects faults into calls on them. A handle shares a SimNode with the
 * name map: a write changes the node's current bytes and queues the same change as pending, a
 * flush copies current to durable and empties the queue, and Reboot rebuilds both images from
 * durable plus the queue. Writes, truncates, flushes, renames and removals ask Pass before they
 * change anything, so a failed one leaves bytes and names as they were. Handles consult the file
 * system even when destroyed, so it must outlive them.
 */
#include "tests/native/reliability/sim_fs.h"

#include <algorithm>
#include <random>

namespace sbtest {
namespace {

constexpr uint64_t kSector = 512;

void ApplyWrite(std::vector<uint8_t>& image, uint64_t offset, const uint8_t* p, size_t n) {
  if (n == 0) return;
  if (image.size() < offset + n) image.resize(static_cast<size_t>(offset + n));
  std::copy(p, p + n, image.begin() + static_cast<ptrdiff_t>(offset));
}

class SimFile : public sb::File {
 public:
  SimFile(SimFileSystem* fs, std::shared_ptr<SimNode> node, bool writable)
      : fs_(fs), node_(std::move(node)), writable_(writable), gen_(fs->generation()) {}
  ~SimFile() override {
    // Reboot has already zeroed openers, and a newer handle may have counted itself since, so a
    // handle from an earlier generation must leave the node alone.
    if (gen_ == fs_->generation()) {
      --node_->openers;
      node_->exclusive = false;
    }
  }

  int64_t ReadAt(uint64_t offset, void* buf, size_t size) override {
    if (!fs_->Alive(gen_)) return -1;
    const std::vector<uint8_t>& b = node_->current;
    if (offset >= b.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, b.size() - offset));
    std::copy(b.begin() + static_cast<ptrdiff_t>(offset), b.begin() + static_cast<ptrdiff_t>(offset + n),
              static_cast<uint8_t*>(buf));
    return static_cast<int64_t>(n);
  }

  int64_t WriteAt(uint64_t offset, const void* buf, size_t size) override {
    if (!writable_ || !fs_->Alive(gen_)) return -1;
    // Pass comes before the diskFull check because this call may be the one that fills the disk;
    // the limit then applies to it already.
    const SimFileSystem::Gate g = fs_->Pass();
    if (g == SimFileSystem::Gate::Fail) return -1;
    size_t n = size;
    if (g == SimFileSystem::Gate::Short) n = size / 2;
    if (fs_->diskFull()) {
      const uint64_t end = offset + size;
      const uint64_t cur = node_->current.size();
      // Only growth needs room. With 1000 bytes in the file and none free, 200 bytes at 900 would
      // end at 1100, past allowedEnd 1000, so 100 are written. A gap before offset uses up room
      // too, since allowedEnd counts from the current end.
      if (end > cur) {
        const uint64_t room = fs_->FreeBytes();
        const uint64_t allowedEnd = cur + room;
        if (offset >= allowedEnd) {
          n = 0;
        } else {
          n = static_cast<size_t>(std::min<uint64_t>(n, allowedEnd - offset));
        }
      }
    }
    if (n == 0) return size == 0 ? 0 : -1;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    ApplyWrite(node_->current, offset, p, n);
    SimOp op;
    op.offset = offset;
    // Queues only the n bytes accepted, so that durable plus pending, applied in order, gives
    // current.
    op.bytes.assign(p, p + n);
    node_->pending.push_back(std::move(op));
    return static_cast<int64_t>(n);
  }

  bool Truncate(uint64_t size) override {
    if (!writable_ || !fs_->Alive(gen_)) return false;
    const SimFileSystem::Gate g = fs_->Pass();
    if (g == SimFileSystem::Gate::Fail || g == SimFileSystem::Gate::Short) return false;
    if (fs_->diskFull() && size > node_->current.size() &&
        size - node_->current.size() > fs_->FreeBytes()) {
      return false;
    }
    node_->current.resize(static_cast<size_t>(size));
    SimOp op;
    op.truncate = true;
    op.offset = size;
    node_->pending.push_back(std::move(op));
    return true;
  }

  bool Flush() override {
    if (!writable_ || !fs_->Alive(gen_)) return false;
    const SimFileSystem::Gate g = fs_->Pass();
    if (g == SimFileSystem::Gate::Fail || g == SimFileSystem::Gate::Short) return false;
    // A power cut at this very flush returns above, leaving durable old and the pending list whole
    // for Reboot to decide on.
    node_->durable = node_->current;
    node_->pending.clear();
    return true;
  }

  int64_t Size() override {
    if (!fs_->Alive(gen_)) return -1;
    return static_cast<int64_t>(node_->current.size());
  }

 private:
  SimFileSystem* fs_;
  std::shared_ptr<SimNode> node_;
  bool writable_;
  uint64_t gen_;
};

}  // namespace

const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::None: return "none";
    case FaultKind::FailOnce: return "fail-once";
    case FaultKind::FailAlways: return "fail-always";
    case FaultKind::ShortWrite: return "short-write";
    case FaultKind::DiskFull: return "disk-full";
    case FaultKind::PowerCut: return "power-cut";
  }
  return "?";
}

std::unique_ptr<sb::File> SimFileSystem::Open(const std::u16string& path, sb::OpenMode mode) {
  if (powerOff_) return nullptr;
  auto it = files.find(path);
  const bool exists = it != files.end();
  const bool shared = mode == sb::OpenMode::kReadShared;
  if (!exists && (mode == sb::OpenMode::kReadWriteExisting || shared)) return nullptr;
  if (exists && mode == sb::OpenMode::kCreateNew) return nullptr;
  if (exists && (it->second->exclusive || (!shared && it->second->openers > 0))) return nullptr;
  std::shared_ptr<SimNode> n = exists ? it->second : std::make_shared<SimNode>();
  if (!exists) files[path] = n;
  // Only current loses the old contents here. The cut to size 0 is queued (offset stays 0), so a
  // power cut can bring them back.
  if (mode == sb::OpenMode::kCreateAlways && !n->current.empty()) {
    n->current.clear();
    SimOp op;
    op.truncate = true;
    n->pending.push_back(std::move(op));
  }
  ++n->openers;
  n->exclusive = !shared;
  return std::unique_ptr<sb::File>(new SimFile(this, n, !shared));
}

bool SimFileSystem::Rename(const std::u16string& from, const std::u16string& to) {
  if (powerOff_) return false;
  auto it = files.find(from);
  if (it == files.end() || it->second->openers > 0) return false;
  auto dest = files.find(to);
  if (dest != files.end() && dest->second->openers > 0) return false;
  if (Pass() != Gate::Go) return false;
  // Keeps the node alive across erase, which also ends the iterator. A file already at `to` is
  // replaced, though durableNames_ may still hold its node for Reboot to restore.
  std::shared_ptr<SimNode> n = it->second;
  files.erase(it);
  files[to] = n;
  return true;
}

bool SimFileSystem::Remove(const std::u16string& path) {
  if (powerOff_) return false;
  auto it = files.find(path);
  if (it == files.end() || it->second->openers > 0) return false;
  if (Pass() != Gate::Go) return false;
  files.erase(it);
  return true;
}

namespace {

std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

bool SimFileSystem::FlushFolder(const std::u16string& path) {
  if (powerOff_) return false;
  const std::u16string folder = FolderOf(path);
  // Drops the folder's old durable names first; adding alone would keep names since removed or
  // renamed. The map shares the nodes, so later writes and flushes still reach the same file.
  for (auto it = durableNames_.begin(); it != durableNames_.end();) {
    it = FolderOf(it->first) == folder ? durableNames_.erase(it) : std::next(it);
  }
  for (const auto& f : files) {
    if (FolderOf(f.first) == folder) durableNames_[f.first] = f.second;
  }
  return true;
}

void SimFileSystem::Clear() {
  // Leaves the point count, the armed fault, the generation and the power state as they are.
  files.clear();
  durableNames_.clear();
}

bool SimFileSystem::Exists(const std::u16string& path) {
  if (powerOff_) return false;
  return files.count(path) == 1;
}

void SimFileSystem::Arm(FaultKind kind, uint64_t n, uint32_t seed) {
  kind_ = kind;
  // Pass counts before it compares, so n = 1 hits the very next point.
  target_ = points_ + n;
  seed_ = seed;
  fired_ = false;
  failAlways_ = false;
  diskFull_ = false;
}

void SimFileSystem::Disarm() {
  // fired_ keeps its value until the next Arm, so a caller can still ask whether the fault struck.
  kind_ = FaultKind::None;
  failAlways_ = false;
  diskFull_ = false;
}

uint64_t SimFileSystem::TotalBytes() const {
  uint64_t t = 0;
  for (const auto& f : files) t += f.second->current.size();
  return t;
}

uint64_t SimFileSystem::FreeBytes() const {
  const uint64_t used = TotalBytes();
  return used < capacity_ ? capacity_ - used : 0;
}

SimFileSystem::Gate SimFileSystem::Pass() {
  ++points_;
  if (failAlways_) return Gate::Fail;
  // points_ only grows, so the target is met once per Arm; after FailOnce or ShortWrite the
  // following calls go through.
  if (kind_ == FaultKind::None || points_ != target_) return Gate::Go;
  fired_ = true;
  switch (kind_) {
    case FaultKind::FailOnce:
      return Gate::Fail;
    case FaultKind::FailAlways:
      failAlways_ = true;
      return Gate::Fail;
    case FaultKind::ShortWrite:
      return Gate::Short;
    case FaultKind::DiskFull:
      diskFull_ = true;
      capacity_ = TotalBytes();
      return Gate::Go;
    case FaultKind::PowerCut:
      powerOff_ = true;
      return Gate::Fail;
    case FaultKind::None:
      break;
  }
  return Gate::Go;
}

void SimFileSystem::CutPower(uint32_t seed) {
  powerOff_ = true;
  seed_ = seed;
}

void SimFileSystem::Reboot() {
  std::mt19937 rng(seed_);
  // Files whose names were never flushed vanish here. A node can stand under two durable names
  // when only a rename's new folder was flushed; its second visit finds no pending writes and
  // changes nothing.
  if (namesNeedFolderFlush) files = durableNames_;
  for (auto& f : files) {
    SimNode& n = *f.second;
    std::vector<uint8_t> image = n.durable;
    for (const SimOp& op : n.pending) {
      // seed 0: every pending write reaches the storage; seed 1: none does.
      const unsigned choice = seed_ == 0 ? 0 : seed_ == 1 ? 1 : static_cast<unsigned>(rng() % 3);
      if (choice == 1) continue;
      if (op.truncate) {
        // A truncate cannot tear, so choice 2 applies it just as choice 0 does.
        image.resize(static_cast<size_t>(op.offset));
        continue;
      }
      if (choice == 0) {
        ApplyWrite(image, op.offset, op.bytes.data(), op.bytes.size());
        continue;
      }
      // Torn: each 512-byte sector of the file that the write covers lands or not.
      uint64_t pos = op.offset;
      const uint64_t end = op.offset + op.bytes.size();
      while (pos < end) {
        // Cuts at multiples of 512 in the file, not counted from the write's start: 1500 bytes at
        // 100 give 100-512, 512-1024, 1024-1536 and 1536-1600.
        const uint64_t next = std::min<uint64_t>(end, (pos / kSector + 1) * kSector);
        if (rng() & 1) ApplyWrite(image, pos, op.bytes.data() + (pos - op.offset), static_cast<size_t>(next - pos));
        pos = next;
      }
    }
    n.durable = image;
    n.current = image;
    n.pending.clear();
    n.openers = 0;
    n.exclusive = false;
  }
  ++generation_;
  powerOff_ = false;
  Disarm();
}

void SimFileSystem::SyncAll() {
  for (auto& f : files) {
    // Contents only: with namesNeedFolderFlush a new name still needs FlushFolder to survive.
    f.second->durable = f.second->current;
    f.second->pending.clear();
  }
}

const std::vector<uint8_t>* SimFileSystem::Bytes(const std::u16string& path) const {
  auto it = files.find(path);
  return it == files.end() ? nullptr : &it->second->current;
}

void SimFileSystem::Put(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  // A reference into the map, so the assignment stores the new node. An existing node is reused,
  // and handles open on it see the new bytes.
  std::shared_ptr<SimNode>& n = files[path];
  if (!n) n = std::make_shared<SimNode>();
  n->durable = bytes;
  n->current = bytes;
  n->pending.clear();
  durableNames_[path] = n;
}

bool SimFileSystem::IsOpen(const std::u16string& path) const {
  auto it = files.find(path);
  return it != files.end() && it->second->openers > 0;
}

}  // namespace sbtest
