// Between a wallet and a BeamCardFile: the file a sender beams for one card,
// and the new card a receiver stores from one. Shared by the program's
// BeamCard / ReceiveCard and the command line.
//
// Failure: 0 results; a received file that is not a card file comes back
// with its status (the program then shows message 509). Nothing is stored
// from a file that fails a check. Threads: the document's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "beam/protocol.h"
#include "store/file_io.h"
#include "store/secure.h"
#include "store/wallet_document.h"

namespace sb {

// The card with `cardId` as ReadCard gives it (plain data). 0 when it cannot
// be read (no such card, no key for its data, a read error).
int MakeBeamCardFile(WalletDocument& doc, uint32_t cardId, SecureBytes* out);

// Stores the card of a received file as a new card of `categoryId`, under a
// new id (SaveCard encrypts it when the category is protected). Returns the
// new id; 0 with *status other than Ok for a file that is not a card file
// or whose data items are damaged,
// 0 with Ok when the wallet could not store it. `stored`, when given, gets
// the record as stored.
uint32_t StoreBeamCardFile(WalletDocument& doc, uint32_t categoryId, const uint8_t* file, size_t size,
                           BeamCardFileStatus* status, CardRecord* stored = nullptr);

// A file system in memory holding the files a transfer reads or writes, so
// a card's plain data need not touch the disk. Files grow up to `limit`
// bytes; their bytes are wiped when they go. Threads: one file at a time.
class MemoryFileSystem : public FileSystem {
 public:
  explicit MemoryFileSystem(size_t limit = 256u << 20) : limit_(limit) {}
  std::unique_ptr<File> Open(const std::u16string& path, OpenMode mode) override;
  bool Rename(const std::u16string& from, const std::u16string& to) override;
  bool Remove(const std::u16string& path) override;
  bool Exists(const std::u16string& path) override;
  // The file's bytes, or null.
  std::shared_ptr<SecureBytes> Get(const std::u16string& path);
  void Put(const std::u16string& path, const uint8_t* data, size_t size);

 private:
  struct Entry {
    std::u16string path;
    std::shared_ptr<SecureBytes> bytes;
  };
  Entry* Find(const std::u16string& path);
  size_t limit_;
  std::vector<Entry> files_;
};

}  // namespace sb
