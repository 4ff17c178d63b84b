// The crash sweep: for one mutating operation on one fixture, a dry run
// counts the operation's points (writes, truncates, flushes, renames,
// removes); then for every point k and every kind of fault (and a few seeds
// for power cuts) the operation runs again on a fresh copy with the fault at
// k, the wallet is reopened with the real Open, and the outcome is checked:
//  - it opens, with the old password or the new one;
//  - its contents (settings, id counter, every record with its decrypted
//    data) equal the state before or the state after, never a mix; the
//    stream walks to the end of the file; no id is used twice and the
//    counter is at or above every id;
//  - an I/O error gives the failure result and leaves the file's bytes as
//    they were (a success is accepted only when the change is wholly on
//    file); a full disk never shrinks the file;
//  - an operation that reports success after a power cut left the after state;
//  - an operation that reports success left the after state on the storage:
//    the power is cut just after it (with every seed when no fault hit it,
//    with the seed that drops every unflushed write after the others).
// Names are durable only once their folder is flushed, as on a real file
// system (SimFileSystem::namesNeedFolderFlush).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/wallet_document.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {

struct Operation {
  std::string name;
  // False when the fixture lacks what the operation works on.
  std::function<bool(const Fixture&)> applies;
  // Runs on an open document whose key is the old password's; true on success.
  std::function<bool(sb::WalletDocument&, const Fixture&)> run;
  bool changesPassword = false;
  bool recoveryCopy = false;  // run is not given a document; see the sweep
  // The run writes kOutputPath (which holds kOutputBefore at the start)
  // from the open wallet: the wallet must never change, and the output is
  // either as it was or whole.
  bool writesOutput = false;
};

std::vector<Operation> AllOperations();

struct SweepOptions {
  std::vector<uint32_t> seeds{0, 1, 2, 3};
  uint64_t heavyPoints = 400;        // above this many points, only the first two seeds
  size_t maxMessages = 5;
};

struct SweepResult {
  uint64_t points = 0;
  uint64_t runs = 0;
  uint64_t violations = 0;
  std::vector<std::string> messages;
  bool dryRunOk = false;
};

SweepResult SweepOperation(const Fixture& fixture, const Operation& op, const SweepOptions& options = {});

}  // namespace sbtest
