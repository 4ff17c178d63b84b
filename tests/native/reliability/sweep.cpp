/*
 * Runs wallet operations on a simulated file system, strikes each of their numbered points with
 * every fault kind, and checks that the wallet is left either as it was or fully changed.
 * AllOperations supplies the operations. For one of them, SweepOperation takes a snapshot, makes a
 * dry run that counts the points and shows the expected result, then calls RunOnce for each point,
 * kind and seed. RunOnce rebuilds the storage from the fixture each time. The clock has to give
 * the same times in every run, or results could not be compared with the dry run's.
 */
#include "tests/native/reliability/sweep.h"

#include <algorithm>
#include <cstdio>

#include "store/bytes.h"
#include "store/card_clipboard.h"
#include "store/export_text.h"
#include "store/file_io.h"
#include "store/records.h"
#include "store/recovery.h"

namespace sbtest {

const std::u16string kOutputPath = u"/w/out.txt";
const std::vector<uint8_t> kOutputBefore = {'o', 'l', 'd'};

namespace {

// The file system the running sweep uses, for operations that write beside the wallet.
SimFileSystem* g_sweepFs = nullptr;
// RunOnce sets the pointer before the operation runs. The file system belongs to its caller, so
// this reference is for use within a run only.
SimFileSystem& SweepFs() { return *g_sweepFs; }

// An id of 0 means the fixture has no such card or category. These conditions tell whether an
// operation has what it needs; SweepOperation does not ask them itself.
bool HasPlain(const Fixture& f) { return f.plainCategory != 0; }
bool HasTarget(const Fixture& f) { return f.target != 0; }
bool HasProtectedCard(const Fixture& f) { return f.protectedCard != 0; }
bool HasTargetAndProtected(const Fixture& f) { return f.target != 0 && f.protectedCategory != 0; }
bool HasProtectedCardAndPlain(const Fixture& f) { return f.protectedCard != 0 && f.plainCategory != 0; }
bool Always(const Fixture&) { return true; }

// Builds a changed version of a card without saving it: a new name, and data 333 bytes longer than
// the old, so the stored length changes too. SweepOperation calls it again to learn which
// plaintext the save will write, so the result must depend only on the card and its id.
sb::CardRecord Changed(sb::WalletDocument& doc, uint32_t id, std::vector<uint8_t>* data) {
  sb::CardRecord r;
  sb::SecureBytes old;
  uint32_t length = 0;
  doc.ReadCard(id, &r, &old, &length);
  sb::SetFixedText(r.name, u"Changed name");
  *data = DataBytes(length + 333, id);
  r.dataLength = static_cast<uint32_t>(data->size());
  return r;
}

}  // namespace

// Each entry pairs a name and a condition with a function that returns whether the operation
// reported success. The names matter: SweepOperation compares some of them to choose the plaintext
// it searches for, so renaming an entry here needs the same change there.
std::vector<Operation> AllOperations() {
  std::vector<Operation> ops;
  ops.push_back({"AddCategory", Always, [](sb::WalletDocument& d, const Fixture&) {
                   return d.AddCategory(u"Added", 5, 0, 7) != 0;
                 }});
  ops.push_back({"UpdateCategory", HasPlain, [](sb::WalletDocument& d, const Fixture& f) {
                   sb::CategoryRecord c;
                   if (!d.GetCategory(f.plainCategory, &c)) return false;
                   sb::SetFixedText(c.name, u"Renamed");
                   return d.UpdateCategory(c) != 0;
                 }});
  ops.push_back({"UpdateCategory+protect", HasPlain, [](sb::WalletDocument& d, const Fixture& f) {
                   sb::CategoryRecord c;
                   if (!d.GetCategory(f.plainCategory, &c)) return false;
                   c.protectedFlag = 1;
                   return d.UpdateCategory(c) != 0;
                 }});
  ops.push_back({"SaveCard-new", HasPlain, [](sb::WalletDocument& d, const Fixture& f) {
                   sb::CardRecord r = sb::NewCardRecord(d.Header().cardDefaults);
                   // Prefers a protected category, so that the new card's data must not appear in
                   // plain. SweepOperation then searches for DataBytes(600, 99); keep the two
                   // calls alike.
                   r.categoryId = f.protectedCategory ? f.protectedCategory : f.plainCategory;
                   r.cardTypeKey = 3;
                   sb::SetFixedText(r.name, u"Fresh");
                   const std::vector<uint8_t> data = DataBytes(600, 99);
                   r.dataLength = static_cast<uint32_t>(data.size());
                   return d.SaveCard(r, data.data()) != 0;
                 }});
  ops.push_back({"SaveCard-changed", HasTarget, [](sb::WalletDocument& d, const Fixture& f) {
                   std::vector<uint8_t> data;
                   const sb::CardRecord r = Changed(d, f.target, &data);
                   return d.SaveCard(r, data.data()) == f.target;
                 }});
  ops.push_back({"SaveCard-changed-protected", HasProtectedCard, [](sb::WalletDocument& d, const Fixture& f) {
                   std::vector<uint8_t> data;
                   const sb::CardRecord r = Changed(d, f.protectedCard, &data);
                   return d.SaveCard(r, data.data()) == f.protectedCard;
                 }});
  ops.push_back({"SaveCard-unchanged", HasTarget, [](sb::WalletDocument& d, const Fixture& f) {
                   sb::CardRecord r;
                   sb::SecureBytes data;
                   uint32_t length = 0;
                   if (!d.ReadCard(f.target, &r, &data, &length)) return false;
                   // Saves back just what was read; a card without data passes null. Before and
                   // after may be the same state here, and the sweep accepts a run that matches
                   // both.
                   return d.SaveCard(r, length ? data.data() : nullptr) == f.target;
                 }});
  ops.push_back({"DeleteRecord", HasTarget, [](sb::WalletDocument& d, const Fixture& f) {
                   return d.DeleteRecord(f.target, sb::CARD_TAG) != 0;
                 }});
  ops.push_back({"DeleteCategory", HasPlain, [](sb::WalletDocument& d, const Fixture& f) {
                   return d.DeleteCategory(f.plainCategory) != 0;
                 }});
  ops.push_back({"MoveCard-to-protected", HasTargetAndProtected, [](sb::WalletDocument& d, const Fixture& f) {
                   return d.MoveCard(f.target, f.protectedCategory) == f.target;
                 }});
  ops.push_back({"MoveCard-to-plain", HasProtectedCardAndPlain, [](sb::WalletDocument& d, const Fixture& f) {
                   return d.MoveCard(f.protectedCard, f.plainCategory) == f.protectedCard;
                 }});
  ops.push_back({"SetProtection", HasPlain, [](sb::WalletDocument& d, const Fixture& f) {
                   return d.SetProtection(f.plainCategory, 1) != 0;
                 }});
  Operation pw{"SetPassword", Always, [](sb::WalletDocument& d, const Fixture&) {
                 return d.SetPassword(kNewPassword, kOldPassword) != 0;
               }};
  pw.changesPassword = true;
  ops.push_back(pw);
  ops.push_back({"PutSettings", Always, [](sb::WalletDocument& d, const Fixture&) {
                   sb::CardDefaults def;
                   sb::CustomFormsSettings forms;
                   if (!d.GetSettings(nullptr, &def, &forms)) return false;
                   def.cardBackColour = 0x00336699;
                   def.layoutStyle = 2;
                   forms.useCustomForms = 1;
                   sb::SetFixedText(forms.formsFileName, u"mine.ccd");
                   return d.PutSettings(nullptr, &def, &forms) != 0;
                 }});
  ops.push_back({"NextId", Always, [](sb::WalletDocument& d, const Fixture&) { return d.NextId() != 0; }});
  ops.push_back({"Lockout", Always, [](sb::WalletDocument& d, const Fixture&) {
                   sb::SecuritySettings s;
                   if (!d.GetSettings(&s, nullptr, nullptr)) return false;
                   s.lockedOut = 1;
                   s.lockoutStart = sb::NowUtc();
                   return d.PutSettings(&s, nullptr, nullptr) != 0;
                 }});
  ops.push_back({"PasteCard", HasTarget, [](sb::WalletDocument& d, const Fixture& f) {
                   sb::SecureBytes block;
                   if (!sb::EncodeClipboardBlock(d, f.target, &block)) return false;
                   const uint32_t into = f.protectedCategory ? f.protectedCategory : f.plainCategory;
                   return sb::PasteClipboardBlock(d, into, block.data(), block.size()) != 0;
                 }});
  Operation exp{"Export", HasPlain, [](sb::WalletDocument& d, const Fixture&) {
                  return sb::ExportWalletText(d, kOutputPath, SweepFs()) == sb::ExportStatus::Done;
                }};
  exp.writesOutput = true;
  ops.push_back(exp);
  Operation copy{"CopyCard", HasTarget, [](sb::WalletDocument& d, const Fixture& f) {
                   sb::SecureBytes block;
                   return sb::EncodeClipboardBlock(d, f.target, &block) == 1 &&
                          sb::ReplaceFileWith(SweepFs(), kOutputPath, block.data(), block.size()) ==
                              sb::ReplaceResult::Done;
                 }};
  copy.writesOutput = true;
  ops.push_back(copy);
  // Has no function to run: RunOnce sees recoveryCopy and calls RunRecovery on the unopened wallet
  // instead.
  Operation rec{"RecoveryCopy", Always, nullptr};
  rec.recoveryCopy = true;
  ops.push_back(rec);
  return ops;
}

namespace {

// A function: kWalletPath lives in another file, so it may not be built yet
// while this file's constants are.
std::u16string JournalFile() { return kWalletPath + u"-journal"; }

// The outcome of one run: result is the operation's own answer, fired tells whether the armed
// fault struck, and power is true only for an armed power cut, not for the cut made after a
// success.
struct Run {
  bool result = false;
  bool fired = false;
  bool power = false;
};

std::u16string RecoveryDestination() { return sb::RecoveryDestinationName(kWalletPath, sb::NowLocal()); }

// Plaintext that must never stand in any file: up to 32 bytes of each.
using Needles = std::vector<std::vector<uint8_t>>;

void AddNeedle(Needles* n, const uint8_t* data, size_t size) {
  // Data under 12 bytes is left out: so short a sequence could turn up by chance, and an empty one
  // would match anywhere. 600 bytes give a needle of the first 32, 20 bytes one of all 20.
  if (size >= 12) n->emplace_back(data, data + std::min<size_t>(size, 32));
}

// The plain data of the cards in protected categories (and of those in
// `alsoCategory`; never of `exceptCard`), read with the old password.
Needles ProtectedPlaintext(const Fixture& f, uint32_t alsoCategory, uint32_t exceptCard = 0) {
  Needles out;
  // A file system of its own, so reading the fixture adds no points to the sweep's count.
  SimFileSystem fs;
  fs.Put(kWalletPath, f.bytes);
  sb::WalletDocument doc(fs);
  if (doc.Open(kWalletPath, std::u16string()) != sb::OpenResult::Opened || !doc.CheckPassword(kOldPassword)) {
    return out;
  }
  doc.ForEachCard([&](const sb::CardRecord& r, const sb::SecureBytes* data) {
    // For an operation that protects a category, alsoCategory is the one still plain in the
    // fixture, whose cards the change will encrypt; 0 adds none.
    const bool wanted = doc.IsProtected(r.categoryId) || (alsoCategory != 0 && r.categoryId == alsoCategory);
    if (wanted && data && r.id != exceptCard) AddNeedle(&out, data->data(), data->size());
    return true;
  });
  return out;
}

// The first needle found in any file of `fs`, as "file: what"; empty when none.
std::string FindPlaintext(const SimFileSystem& fs, const Needles& needles) {
  for (const auto& [path, node] : fs.files) {
    // Looks at both images: after a run without a reboot, bytes written but not flushed stand only
    // in current, and bytes overwritten but not flushed still stand in durable.
    for (const std::vector<uint8_t>* image : {&node->durable, &node->current}) {
      for (const std::vector<uint8_t>& n : needles) {
        if (std::search(image->begin(), image->end(), n.begin(), n.end()) != image->end()) {
          return std::string(path.begin(), path.end()) + " holds plaintext of a protected card";
        }
      }
    }
  }
  return std::string();
}

// A wallet of its own beside which a foreign journal is put.
std::vector<uint8_t> StrangerWallet() {
  static const std::vector<uint8_t> bytes = MakeFixture("small").bytes;
  std::vector<uint8_t> b = bytes;
  b[sb::hdr::kLastChange + 2] ^= 1;  // another month: not the state of any change here
  return b;
}

// The seed whose power cut drops every write not yet flushed.
constexpr uint32_t kDropUnflushed = 1;
constexpr int kNoCut = -1;

// Runs the operation on a fresh copy of the fixture with `kind` at point k
// (kind None: the dry run). When it reports success and no power cut hit it,
// the power is cut just after with `cutAfter`'s seed (kNoCut: never), so
// what it reported is on the storage. Afterwards the power is back and
// nothing is armed.
Run RunOnce(SimFileSystem& fs, const Fixture& f, const Operation& op, FaultKind kind, uint64_t k,
            uint32_t seed, uint64_t* points, int cutAfter = kDropUnflushed) {
  // Clear also empties the durable names, and Put sets them anew. The point count runs on from run
  // to run, which is why it is taken as a difference below.
  fs.Clear();
  fs.namesNeedFolderFlush = true;
  fs.Put(kWalletPath, f.bytes);
  if (op.writesOutput) fs.Put(kOutputPath, kOutputBefore);
  g_sweepFs = &fs;
  Run run;
  sb::WalletDocument doc(fs);
  if (!op.recoveryCopy) {
    if (doc.Open(kWalletPath, std::u16string()) != sb::OpenResult::Opened) return run;
    if (!doc.CheckPassword(kOldPassword)) return run;
  }
  // Taken once the wallet is open, so k = 1 is the operation's own first point and no fault
  // strikes Open or CheckPassword.
  const uint64_t start = fs.points();
  if (kind != FaultKind::None) fs.Arm(kind, k, seed);
  if (op.recoveryCopy) {
    run.result = sb::RunRecovery(kWalletPath, fs).status == sb::RecoveryStatus::Done;
  } else {
    run.result = op.run(doc, f);
  }
  if (points) *points = fs.points() - start;
  run.fired = fs.fired();
  run.power = kind == FaultKind::PowerCut && run.fired;
  if (run.power) {
    fs.Reboot();
  } else if (run.result && cutAfter != kNoCut) {
    // The program never closes: the cut comes while the wallet is open.
    fs.Disarm();
    fs.CutPower(static_cast<uint32_t>(cutAfter));
    // Between the cut and the reboot every file call fails, so Close cannot finish a write the
    // operation left undone. A success that depended on closing then shows up as a lost change.
    doc.Close();
    fs.Reboot();
  } else {
    // After a reported failure, or the dry run, the storage stays as the program left it, flushed
    // or not. Disarming lets Close and the checks that follow work without a fault.
    fs.Disarm();
  }
  doc.Close();
  return run;
}

}  // namespace

SweepResult SweepOperation(const Fixture& f, const Operation& op, const SweepOptions& options) {
  StrangerWallet();  // made under a clock scope of its own, before this one
  ClockScope clock;
  SweepResult res;
  SimFileSystem fs;
  // The order matters: the password found by Snapshot is compared below with 0 for the old one and
  // 1 for the new.
  const std::vector<std::u16string> passwords{kOldPassword, kNewPassword};
  auto fail = [&](const std::string& what) {
    ++res.violations;
    if (res.messages.size() < options.maxMessages) res.messages.push_back(what);
  };

  // Plaintext of protected cards, and the new plain data the operation puts
  // into a protected category: in no file at any point. Cards that a
  // protection change encrypts: in no file once the change stands.
  // A card moved out of protection is written plain at the user's request.
  Needles always = ProtectedPlaintext(f, 0, op.name == "MoveCard-to-plain" ? f.protectedCard : 0);
  Needles once;
  if (op.name == "SaveCard-new" && f.protectedCategory) {
    const std::vector<uint8_t> d = DataBytes(600, 99);
    AddNeedle(&always, d.data(), d.size());
  }
  if (op.name == "SaveCard-changed-protected") {
    sb::WalletDocument doc(fs);
    fs.Put(kWalletPath, f.bytes);
    std::vector<uint8_t> d;
    if (doc.Open(kWalletPath, std::u16string()) == sb::OpenResult::Opened && doc.CheckPassword(kOldPassword)) {
      // Nothing is saved here; only the data is wanted. It comes from the same card of the same
      // fixture as in the operation, so it is what the save will write.
      Changed(doc, f.protectedCard, &d);
      AddNeedle(&always, d.data(), d.size());
    }
  }
  const bool protects = op.name == "SetProtection" || op.name == "UpdateCategory+protect";
  if (protects) once = ProtectedPlaintext(f, f.plainCategory);

  fs.Clear();
  fs.Put(kWalletPath, f.bytes);
  const WalletState before = Snapshot(fs, kWalletPath, passwords);
  if (!before.problem.empty()) {
    fail(f.name + ": the fixture itself: " + before.problem);
    return res;
  }
  uint64_t n = 0;
  // No cut follows this run, so the wallet, output or copy read from fs below is what the program
  // itself left. Its point count n bounds the loop.
  const Run dry = RunOnce(fs, f, op, FaultKind::None, 0, 0, &n, kNoCut);
  res.points = n;
  res.dryRunOk = dry.result;
  if (!dry.result) {
    fail(f.name + "/" + op.name + ": the dry run failed");
    return res;
  }
  const std::u16string dest = op.recoveryCopy ? RecoveryDestination() : std::u16string();
  WalletState after;
  std::vector<uint8_t> afterCopy;
  if (op.recoveryCopy) {
    if (const std::vector<uint8_t>* b = fs.Bytes(dest)) afterCopy = *b;
  } else if (op.writesOutput) {
    if (const std::vector<uint8_t>* b = fs.Bytes(kOutputPath)) afterCopy = *b;
  } else {
    after = Snapshot(fs, kWalletPath, passwords);
    if (!after.problem.empty()) fail(f.name + "/" + op.name + ": after the dry run: " + after.problem);
  }

  const std::vector<FaultKind> kinds{FaultKind::FailOnce, FaultKind::FailAlways, FaultKind::ShortWrite,
                                     FaultKind::DiskFull, FaultKind::PowerCut};
  std::vector<uint32_t> seeds = options.seeds;
  // An operation with many points keeps only the first two seeds, to limit the runs, so the order
  // of options.seeds matters.
  if (n > options.heavyPoints && seeds.size() > 2) seeds.resize(2);

  // Point 0: no fault, and the power cut just after the success with every
  // seed, the mixed ones too.
  for (uint64_t k = 0; k <= n; ++k) {
    for (FaultKind kind : k == 0 ? std::vector<FaultKind>{FaultKind::None} : kinds) {
      const std::vector<uint32_t> kindSeeds =
          kind == FaultKind::PowerCut || kind == FaultKind::None ? seeds : std::vector<uint32_t>{0};
      for (uint32_t seed : kindSeeds) {
        ++res.runs;
        const Run run = kind == FaultKind::None ? RunOnce(fs, f, op, kind, 0, 0, nullptr, static_cast<int>(seed))
                                                : RunOnce(fs, f, op, kind, k, seed, nullptr);
        char where[160];
        std::snprintf(where, sizeof where, "%s/%s %s at %llu/%llu seed %u: ", f.name.c_str(), op.name.c_str(),
                      k == 0 ? "power-cut-after-success" : FaultName(kind), static_cast<unsigned long long>(k),
                      static_cast<unsigned long long>(n), seed);
        // A full disk is left out because an operation that needs no more room can still succeed.
        // Only the recovery and output branches use this; a wallet operation may report success
        // after an error, provided the change is on the storage.
        const bool ioError = run.fired && !run.power && kind != FaultKind::DiskFull;

        if (op.recoveryCopy) {
          if (*fs.Bytes(kWalletPath) != f.bytes) fail(std::string(where) + "the source changed");
          const std::vector<uint8_t>* copy = fs.Bytes(dest);
          if (copy && *copy != afterCopy) fail(std::string(where) + "a partial copy stays");
          if (run.result && !copy) fail(std::string(where) + "success without a copy");
          // After a power cut the copy may already be in place although the call could not report
          // it. Without a cut, a failure has to take its copy away.
          if (!run.result && copy && !run.power) fail(std::string(where) + "a failed copy stays");
          // With every later call failing, not even the working file can go.
          if (!run.power && !run.result && kind != FaultKind::FailAlways && fs.files.size() != 1) {
            fail(std::string(where) + "files left behind");
          }
          if (ioError && run.result) fail(std::string(where) + "an I/O error reported as success");
          continue;
        }

        if (op.writesOutput) {
          if (*fs.Bytes(kWalletPath) != f.bytes) fail(std::string(where) + "the wallet changed");
          const std::vector<uint8_t>* out = fs.Bytes(kOutputPath);
          // The output is replaced as a whole: even a power cut may leave only the old bytes or
          // the complete new ones.
          if (!out || (*out != kOutputBefore && *out != afterCopy)) fail(std::string(where) + "the output is torn or gone");
          if (run.result && (!out || *out != afterCopy)) fail(std::string(where) + "success without the output");
          if (!run.result && !run.power && out && *out != kOutputBefore) fail(std::string(where) + "a failure replaced the output");
          if (ioError && run.result) fail(std::string(where) + "an I/O error reported as success");
          continue;
        }
        // Searched before Snapshot, which opens the wallet and so deals with any journal; here the
        // files are still as the run left them. The journal is taken for the checks below for the
        // same reason.
        const std::string leak = FindPlaintext(fs, always);
        if (!leak.empty()) fail(std::string(where) + leak);
        // The journal the cut left, beside another wallet and beside a copy
        // of the wallet as it was: never applied to the first, and the second
        // opens as before or after.
        if (run.power && fs.Exists(JournalFile())) {
          const std::vector<uint8_t> journal = *fs.Bytes(JournalFile());
          SimFileSystem other;
          other.Put(kWalletPath, StrangerWallet());
          other.Put(JournalFile(), journal);
          {
            sb::WalletDocument od(other);
            const bool opened = od.Open(kWalletPath, std::u16string()) == sb::OpenResult::Opened;
            const sb::JournalOutcome j = od.LastJournalOutcome();
            od.Close();
            // One whose header never reached the storage records nothing and goes.
            const bool kept = j == sb::JournalOutcome::KeptAside && other.Exists(JournalFile() + u"-kept");
            if (!opened || *other.Bytes(kWalletPath) != StrangerWallet() ||
                !(kept || j == sb::JournalOutcome::Discarded)) {
              fail(std::string(where) + "a journal beside another wallet was applied or lost");
            }
          }
          SimFileSystem copy;
          copy.Put(kWalletPath, f.bytes);
          copy.Put(JournalFile(), journal);
          const WalletState c = Snapshot(copy, kWalletPath, passwords);
          if (!c.opened || (c.blob != before.blob && c.blob != after.blob)) {
            fail(std::string(where) + "a journal beside a copy of the wallet gave neither before nor after");
          }
        }
        const WalletState s = Snapshot(fs, kWalletPath, passwords);
        if (!s.opened || !s.problem.empty()) {
          fail(std::string(where) + "not sound: " + s.problem);
          continue;
        }
        // When the operation changes nothing, before and after are equal and both flags are true,
        // which satisfies the checks below either way.
        bool isBefore = s.blob == before.blob;
        bool isAfter = s.blob == after.blob;
        if (op.changesPassword) {
          // For a password change matching contents are not enough: the wallet must also open with
          // the password that belongs to that state.
          isBefore = isBefore && s.password == 0;
          isAfter = isAfter && s.password == 1;
        }
        if (!isBefore && !isAfter) {
          fail(std::string(where) + "contents neither before nor after (password " + std::to_string(s.password) +
               ", " + std::to_string(s.records) + " records)");
          continue;
        }
        // RunOnce cuts the power after a success, and in the fault runs drops what was not
        // flushed, so this demands that a reported change was already durable.
        if (run.result && !isAfter) fail(std::string(where) + "success reported without the change");
        // These cards stood in plain before the change, so finding their data is a violation only
        // once the change has taken effect.
        if (isAfter && !once.empty()) {
          const std::string left = FindPlaintext(fs, once);
          if (!left.empty()) fail(std::string(where) + "after the change: " + left);
        }
        if (!run.fired && !run.result) fail(std::string(where) + "failed though no fault hit it");
        // After a cut a failure may leave either state, since the change can become durable before
        // the call returns. Otherwise a failed operation must leave the file the same byte for
        // byte, not just equal in contents.
        if (!run.power && !run.result) {
          if (!isBefore) fail(std::string(where) + "failure result but the change is on file");
          const std::vector<uint8_t>* now = fs.Bytes(kWalletPath);
          if (!now || *now != f.bytes) fail(std::string(where) + "failure result but the file's bytes changed");
        }
        if (kind == FaultKind::DiskFull && fs.Bytes(kWalletPath)->size() < f.bytes.size() && !run.result) {
          fail(std::string(where) + "a full disk shrank the file");
        }
        // Snapshot has opened the wallet by now, and that must have settled the journal.
        if (fs.Exists(JournalFile())) fail(std::string(where) + "the journal stays after Open");
      }
    }
  }
  return res;
}

}  // namespace sbtest
