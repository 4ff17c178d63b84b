/*
 * Carries a command's output from the check of its path to the finished file. The calls must come
 * in the order Check, Begin, Write, Finish: Check settles `kind_`, and the later steps branch on
 * it. File output goes to a temporary file beside the target and gets its real name only in
 * Finish. If the object is destroyed before that, Discard removes the temporary file.
 */
#include "cli/output.h"

#include <ostream>

#include "cli/text.h"
#include "store/file_io.h"

namespace sb {
namespace cli {

Output::~Output() { Discard(); }

// Releases the file before removing it, since some platforms refuse to delete an open file. An
// empty `temp_` means there is nothing to remove, so repeated calls do no harm.
void Output::Discard() {
  file_.reset();
  if (!temp_.empty()) HostFileSystem().Remove(temp_);
  temp_.clear();
}

bool Output::Check(Context& ctx, const std::string& arg, WalletDocument& doc) {
  arg_ = arg;
  // Kept for Write, which takes no context of its own, so `ctx` must outlive the writing.
  ctx_ = &ctx;
  if (arg == "-") {
    kind_ = Kind::StandardOutput;
    return true;
  }
  if (!ArgText(ctx, arg, "the output path", &path_)) return false;
  // Comes before the look at what exists, so --force cannot lead to the wallet being replaced.
  if (doc.IsWalletOrJournal(path_)) {
    Fail(ctx, arg + " is the wallet or its journal; choose another file");
    return false;
  }
  switch (HostOutputKind(arg)) {
    case OutputKind::Stream:
      kind_ = Kind::Stream;
      return true;
    case OutputKind::Missing:
      kind_ = Kind::NewFile;
      return true;
    case OutputKind::Regular:
      if (!ctx.args.Has("--force")) {
        Fail(ctx, arg + " exists; give --force to replace it");
        return false;
      }
      kind_ = Kind::ReplaceFile;
      return true;
    case OutputKind::Link:
      Fail(ctx, arg + " is a link; name the file itself");
      return false;
    case OutputKind::Other:
      break;
  }
  Fail(ctx, "cannot write " + arg + " (not a file that can be written)");
  return false;
}

bool Output::Begin(Context& ctx) {
  switch (kind_) {
    case Kind::StandardOutput:
      return true;
    case Kind::Stream:
      stream_ = HostOpenStream(arg_);
      if (stream_) return true;
      break;
    case Kind::NewFile:
    case Kind::ReplaceFile:
      // Never through a link, never over another file: a name of our own.
      file_ = CreateUniqueBeside(HostFileSystem(), path_, u".part-", &temp_);
      if (file_) return true;
      break;
    // Without an approving Check the kind is still None, and Begin fails.
    case Kind::None:
      break;
  }
  Fail(ctx, "cannot write " + arg_);
  return false;
}

bool Output::Write(const void* data, size_t size) {
  // The first failure sticks: later writes do nothing, and Finish reports it.
  if (failed_) return false;
  bool ok = false;
  switch (kind_) {
    case Kind::StandardOutput:
      ctx_->out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
      ok = ctx_->out.good();
      break;
    case Kind::Stream:
      ok = stream_ && stream_->Write(data, size);
      break;
    case Kind::NewFile:
    case Kind::ReplaceFile:
      // A short write counts as a failure. Writes of 100 and then 50 bytes go to offsets 0 and
      // 100.
      ok = file_ && file_->WriteAt(at_, data, size) == static_cast<int64_t>(size);
      at_ += size;
      break;
    case Kind::None:
      break;
  }
  failed_ = !ok;
  return ok;
}

bool Output::Finish(Context& ctx) {
  if (failed_) {
    Discard();
    Fail(ctx, "cannot write " + Name());
    return false;
  }
  switch (kind_) {
    case Kind::StandardOutput:
      ctx.out.flush();
      if (ctx.out.good()) return true;
      Fail(ctx, "cannot write standard output");
      return false;
    case Kind::Stream:
      stream_.reset();
      return true;
    case Kind::NewFile:
    case Kind::ReplaceFile:
      break;
    case Kind::None:
      return false;
  }
  FileSystem& fs = HostFileSystem();
  // Flushed before the rename, so the final name is not given to data whose flush failed.
  const bool flushed = file_->Flush();
  file_.reset();
  if (!flushed) {
    Discard();
    Fail(ctx, "cannot write " + arg_);
    return false;
  }
  // A new file takes the name only while it is free: a file or link that
  // appeared meanwhile is not replaced without --force.
  const bool placed = kind_ == Kind::ReplaceFile ? fs.Rename(temp_, path_) : fs.RenameNew(temp_, path_);
  if (!placed) {
    Discard();
    Fail(ctx, kind_ == Kind::ReplaceFile ? "cannot replace " + arg_ : arg_ + " appeared meanwhile; give --force to replace it");
    return false;
  }
  // The temporary name is gone after the rename; clearing it keeps the destructor from trying to
  // remove it.
  temp_.clear();
  fs.FlushFolder(path_);
  return true;
}

}  // namespace cli
}  // namespace sb
