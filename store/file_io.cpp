// The file layer's portable helpers.
#include "store/file_io.h"

#include <atomic>
#include <random>

namespace sb {

int64_t ReadFully(File& file, uint64_t offset, void* buf, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(buf);
  size_t total = 0;
  while (total < size) {
    const int64_t n = file.ReadAt(offset + total, out + total, size - total);
    // An error discards the count of bytes already read, so callers never mistake it for a short
    // file.
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(total);
}

ReplaceResult ReplaceFileWith(FileSystem& fs, const std::u16string& path, const void* data, size_t size) {
  std::u16string temp;
  std::unique_ptr<File> file = CreateUniqueBeside(fs, path, u".part-", &temp);
  if (!file) return ReplaceResult::CannotCreate;
  // The flush comes before the rename so that the target name is not given to data still waiting
  // to be stored. A size of 0 skips the write, and a short write counts as failure.
  const bool ok = (size == 0 || file->WriteAt(0, data, size) == static_cast<int64_t>(size)) && file->Flush();
  // The file was opened without sharing, so it is closed before its name is renamed or removed.
  file.reset();
  if (!ok) {
    fs.Remove(temp);
    return ReplaceResult::CannotCreate;
  }
  if (!fs.Rename(temp, path)) {
    fs.Remove(temp);
    return ReplaceResult::CannotReplace;
  }
  fs.FlushFolder(path);
  return ReplaceResult::Done;
}

std::unique_ptr<File> CreateUniqueBeside(FileSystem& fs, const std::u16string& path, const std::u16string& tag,
                                         std::u16string* made) {
  static const char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  // The counter gives each call in this process a different seed even when no random source is
  // available.
  uint64_t seed = counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  try {
    std::random_device rd;
    seed ^= (static_cast<uint64_t>(rd()) << 32) ^ rd();
  } catch (...) {
    // No random source: the exclusive creation still refuses any existing name.
  }
  std::mt19937_64 gen(seed);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::u16string name = path + tag;
    // The remainder by 36 covers the letters and digits and leaves out the array's terminating 0.
    for (int i = 0; i < 12; ++i) name.push_back(kLetters[gen() % 36]);
    // Null may mean a taken name or another failure; both lead to a new name, and the attempt
    // limit ends the loop.
    std::unique_ptr<File> f = fs.Open(name, OpenMode::kCreateNew);
    if (f) {
      if (made) *made = name;
      return f;
    }
  }
  return nullptr;
}

}  // namespace sb
