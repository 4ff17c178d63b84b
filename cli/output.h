// Where export and copy-card write their output, and the rules that keep an
// output from replacing what it should not:
//   "-"                      standard output;
//   a character device, FIFO written in place, never created, emptied or
//   (or a link to one, such   replaced (/dev/stdout, /dev/null, a pipe);
//   as /dev/stdout)
//   a name that is free      written beside it and given the name at the end,
//                            only if the name is still free then;
//   an existing file         refused, unless --force: then written beside it
//                            and renamed over it once complete;
//   a link, folder, other    refused;
//   the wallet or journal    refused, whatever the spelling of the path.
// A file output that does not finish leaves nothing under its name.
//
// Failures write the one-line message (Fail) and return false.
// Threads: the command's own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "cli/context.h"
#include "cli/platform.h"

namespace sb {
namespace cli {

class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Checks `arg` against the rules (--force from ctx.args); opens nothing yet,
  // so a FIFO is not waited on before the password has been read.
  bool Check(Context& ctx, const std::string& arg, WalletDocument& doc);
  // Opens what Check approved.
  bool Begin(Context& ctx);
  bool Write(const void* data, size_t size);
  // Puts a file output under its name. False (with the message) when a
  // write failed or the name could not be had.
  bool Finish(Context& ctx);

  bool ToStandardOutput() const { return kind_ == Kind::StandardOutput; }
  // How messages name the output: the path, or "standard output".
  std::string Name() const { return ToStandardOutput() ? std::string("standard output") : arg_; }

 private:
  enum class Kind { None, StandardOutput, Stream, NewFile, ReplaceFile };
  void Discard();

  Kind kind_ = Kind::None;
  std::string arg_;
  std::u16string path_;
  Context* ctx_ = nullptr;
  std::unique_ptr<HostStream> stream_;
  std::unique_ptr<File> file_;
  std::u16string temp_;
  uint64_t at_ = 0;
  bool failed_ = false;
};

}  // namespace cli
}  // namespace sb
