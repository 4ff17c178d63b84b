/*
 * Checks that a card settles after one trip through the card model. The input is loaded and built,
 * the result is loaded and built again, and the two results are compared as encoded records and
 * item bytes. Both rounds share one model, so state left over from the first load can show up as a
 * difference. A broken expectation calls abort, which the fuzzer reports as a crash.
 */
#include "tests/fuzz/fuzz_card_model_target.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "card_model/card_buffer.h"
#include "store/card_types.h"
#include "store/records.h"

namespace sbfuzz {

namespace {

// Builds the model's card; false when nothing is to be stored.
bool Build(sb::CardModelState& model, sb::CardRecord* record, std::vector<uint8_t>* record_bytes,
           std::vector<uint8_t>* data) {
  sb::SecureBytes bytes;
  uint32_t length = 0;
  const sb::StoreBuild built = sb::BuildStoredCard(model, record, &bytes, &length);
  if (built == sb::StoreBuild::Failed) std::abort();  // the size rule must fit every item
  if (built == sb::StoreBuild::Nothing) return false;
  if (length != bytes.size() || length != record->dataLength) std::abort();
  record_bytes->assign(sb::kRecordSize, 0);
  sb::EncodeCardRecord(*record, record_bytes->data());
  data->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

void FuzzCardModel(const uint8_t* data, size_t size) {
  if (size < sb::kRecordSize) return;
  sb::CardRecord record = sb::DecodeCardRecord(data);
  // The remainder is below the count whatever key the input holds, so the load has a built-in type
  // to work with and must succeed.
  record.cardTypeKey = sb::BuiltinCardTypeAt(record.cardTypeKey % sb::kBuiltinCardTypeCount)->key;
  const uint8_t* items = data + sb::kRecordSize;
  const uint32_t length = static_cast<uint32_t>(size - sb::kRecordSize);
  sb::CardModelState model;
  if (sb::LoadCardFrom(model, record, length ? items : nullptr, length) != sb::CardLoadResult::Loaded) std::abort();

  sb::CardRecord first, second;
  std::vector<uint8_t> firstRecord, firstData, secondRecord, secondData;
  // Nothing to store is a fair end for raw input. The second build has no such excuse, since its
  // card was already stored once.
  if (!Build(model, &first, &firstRecord, &firstData)) return;
  if (sb::LoadCardFrom(model, first, firstData.empty() ? nullptr : firstData.data(),
                       static_cast<uint32_t>(firstData.size())) != sb::CardLoadResult::Loaded)
    std::abort();
  if (!Build(model, &second, &secondRecord, &secondData)) std::abort();
  if (firstRecord != secondRecord || firstData != secondData) std::abort();
  sb::ResetCardBuffer(model);
}

}  // namespace sbfuzz
