// The open wallet's header, ids and settings. See wallet_settings.h for the
// contract.
#include "store/wallet_settings.h"

#include <algorithm>

#include "store/record_walk.h"

namespace sb {
namespace {
// Ids must fit the 28 bits that the tree keeps for them.
constexpr uint32_t kLastUsableId = 0x0FFFFFFFu;
}  // namespace

bool WalletSettings::ReadHeader() {
  const int64_t size = file_.Size();
  if (!file_.IsOpen()) return Failed(StoreError::NotOpen);
  if (size < 0) return Failed(StoreError::ReadFailed);
  if (size < static_cast<int64_t>(kHeaderSize)) return Failed(StoreError::BadHeader);
  uint8_t image[kHeaderSize] = {};
  const int64_t n = file_.file()->ReadAt(0, image, kHeaderSize);
  header_ = DecodeWalletHeader(image);  // replaced even when the check fails
  if (n != static_cast<int64_t>(kHeaderSize)) return Failed(StoreError::ReadFailed);
  if (!HeaderLooksValid(image)) return Failed(StoreError::BadHeader);
  return true;
}

bool WalletSettings::WriteHeaderStep() {
  if (!file_.IsOpen()) return Failed(StoreError::NotOpen);
  header_.lastChange = file_.Stamp();
  uint8_t image[kHeaderSize];
  EncodeWalletHeader(header_, image);
  return file_.Write(0, image, kHeaderSize) || Failed(FileError());
}

void WalletSettings::TouchHeaderStep() {
  if (ReadHeader()) WriteHeaderStep();
}

bool WalletSettings::WriteInitialHeader() {
  uint8_t image[kHeaderSize];
  WalletHeader initial = InitialWalletHeader();
  initial.lastChange = file_.Stamp();
  EncodeWalletHeader(initial, image);
  return (file_.Write(0, image, kHeaderSize) && file_.Flush()) || Failed(FileError());
}

bool WalletSettings::WriteHeader() {
  WalletFile::Change change(file_);
  const bool wrote = WriteHeaderStep();
  return change.End(wrote) || Failed(wrote ? file_.LastError() : error_);
}

void WalletSettings::TouchHeader() {
  WalletFile::Change change(file_);
  TouchHeaderStep();
  change.End(true);
}

uint32_t WalletSettings::HighestId() {
  if (index_.Ensure()) return index_.Highest();
  uint32_t highest = 0;
  if (!file_.IsOpen()) return 0;
  RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
  while (w.Next()) highest = std::max(highest, w.id());
  return highest;
}

uint32_t WalletSettings::NextId() {
  if (!ReadHeader()) return 0;
  // Above every id in the file, whatever the counter says: a damaged
  // counter must never hand out an id that is in use.
  const uint32_t highest = std::max(header_.idCounter, HighestId());
  if (highest >= kLastUsableId) {
    Failed(StoreError::IdsUsedUp);
    return 0;
  }
  header_.idCounter = highest;
  // The counter is on the storage before the id is used: alone, this change
  // commits it at once; inside a caller's change it commits with the record
  // that uses the id, or neither stays.
  WalletFile::Change change(file_);
  header_.idCounter += 1;
  const uint32_t id = header_.idCounter;
  const bool wrote = WriteHeaderStep();
  if (change.End(wrote)) return id;
  Failed(wrote ? file_.LastError() : error_);
  return 0;
}

int WalletSettings::GetSettings(SecuritySettings* security, CardDefaults* defaults, CustomFormsSettings* forms) {
  if (!ReadHeader()) return 0;
  if (security) *security = header_.security;
  if (defaults) *defaults = header_.cardDefaults;
  if (forms) *forms = header_.customForms;
  return 1;
}

int WalletSettings::PutSettings(const SecuritySettings* security, const CardDefaults* defaults,
                                const CustomFormsSettings* forms) {
  if (!ReadHeader()) return 0;
  WalletFile::Change change(file_);
  if (security) header_.security = *security;
  if (defaults) header_.cardDefaults = *defaults;
  if (forms) header_.customForms = *forms;
  const bool wrote = WriteHeaderStep();
  if (change.End(wrote)) return 1;
  Failed(wrote ? file_.LastError() : error_);
  return 0;
}

}  // namespace sb
