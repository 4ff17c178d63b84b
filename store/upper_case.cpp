#include "store/upper_case.h"

#include <cstdint>
#include <vector>

namespace sb {
namespace {

struct CaseRun {
  uint16_t first;
  uint16_t last;
  uint16_t stride;
  int32_t delta;
};

constexpr CaseRun kRuns[] = {
#include "store/upper_case_table.inc"
};

// Searches look a unit up for every unit of every card: one flat table, made
// from the runs on first use (C++11 statics are initialised once, thread-safe).
const std::vector<char16_t>& Table() {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> t(0x10000);
    for (uint32_t c = 0; c < 0x10000; ++c) t[c] = static_cast<char16_t>(c);
    for (const CaseRun& r : kRuns) {
      for (uint32_t c = r.first; c <= r.last; c += r.stride) {
        t[c] = static_cast<char16_t>(static_cast<int32_t>(c) + r.delta);
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

const char16_t* UpperTable() { return Table().data(); }

}  // namespace sb
