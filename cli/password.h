// Passwords for the command line: where they come from, and a holder that
// wipes them.
//
// A password is read, in this order of preference, one per line from
// standard input (--password-stdin), from the environment variable
// SAFEBINDER_PASSWORD, or from the terminal without echo. A new password is
// asked twice (two lines from standard input, or twice at the terminal); the
// environment variable gives it once. When the environment has already given
// the current password (a password change), the new one comes from the
// terminal.
//
// Every buffer that held a password is wiped before it is freed.
// Threads: one reader per command.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "cli/cli.h"
#include "store/secure.h"

namespace sb {
namespace cli {

// A password as UTF-16, wiped on destruction. Its storage is reserved once,
// so assigning never leaves an unwiped copy behind.
class Password {
 public:
  static constexpr size_t kMaxBytes = 1024;
  Password();
  ~Password();
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  // UTF-8 bytes of at most kMaxBytes; false when longer or not UTF-8.
  bool AssignUtf8(const SecureBytes& bytes);
  const std::u16string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  void Wipe();

 private:
  std::u16string text_;
};

constexpr size_t kMaxNewPasswordChars = 24;  // the password dialogs' limit

// Why a new password cannot be used, or empty when it can: empty, longer
// than the dialogs accept, or with characters the device's code page lacks
// (they would all turn into the same "?").
std::string NewPasswordProblem(const std::u16string& password);

class PasswordReader {
 public:
  PasswordReader(const CliHost& host, std::istream& in, bool fromStdin);

  // The current password of the wallet. False with `error` set when none
  // could be read.
  bool Current(Password* out, std::string* error);
  // A new password, confirmed; checked with NewPasswordProblem.
  bool New(Password* out, std::string* error);
  // Another secret line (a hidden field's value): from standard input with
  // --password-stdin, else from the terminal without echo.
  bool Value(const std::string& prompt, SecureBytes* line, std::string* error);
  // A new secret value: as Value, but asked twice at the terminal (a typing
  // mistake there cannot be seen); standard input gives it once.
  bool NewValue(const std::string& prompt, SecureBytes* line, std::string* error);

 private:
  bool StdinLine(SecureBytes* line);
  bool FromSource(const std::string& prompt, bool allowEnv, Password* out, std::string* error);

  const CliHost& host_;
  std::istream& in_;
  bool fromStdin_;
  bool envUsed_ = false;
};

}  // namespace cli
}  // namespace sb
