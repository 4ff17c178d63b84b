/*
 * Reads passwords and other secret lines from standard input, the environment or a hidden prompt,
 * and checks new ones. PasswordReader gets raw bytes through StdinLine or the host's functions,
 * and FromSource hands them to Password, which decodes them to UTF-16. Current, New and NewValue
 * add the rules for empty, unusable or mismatched answers. `envUsed_` lasts as long as the reader,
 * so the order of Current and New decides which of them gets the environment's password.
 */
#include "cli/password.h"

#include <istream>

#include "cli/text.h"
#include "store/codepage.h"

namespace sb {
namespace cli {

Password::Password() { text_.reserve(kMaxBytes); }

Password::~Password() { Wipe(); }

// Overwrites the characters before clearing, because clear() only sets the length to zero and
// leaves the old text in the storage.
void Password::Wipe() {
  if (!text_.empty()) WipeMemory(&text_[0], text_.size() * sizeof(char16_t));
  text_.clear();
}

bool Password::AssignUtf8(const SecureBytes& bytes) {
  Wipe();
  if (bytes.size() > kMaxBytes) return false;
  // The UTF-8 decoder writes into the reserved storage (never more units
  // than bytes), so no reallocation leaves a copy.
  std::string view;
  view.reserve(kMaxBytes);
  view.assign(bytes.begin(), bytes.end());
  bool ok = Utf8ToUtf16(view, &text_);
  // The plain copy is wiped whether or not the decoding succeeded.
  if (!view.empty()) WipeMemory(&view[0], view.size());
  // A failed decoding may have written part of the text, so that part is wiped too.
  if (!ok) Wipe();
  return ok;
}

std::string NewPasswordProblem(const std::u16string& password) {
  if (password.empty()) return "the password must not be empty";
  if (password.size() > kMaxNewPasswordChars) return "the password is longer than 24 characters";
  // A typed "?" is allowed. Any other character that the code page conversion turns into "?" is
  // refused.
  for (char16_t c : password) {
    if (c != u'?' && Cp1252FromUnicode(c) == '?')
      return "the password has characters the wallet cannot keep apart (use Western European letters)";
  }
  return std::string();
}

PasswordReader::PasswordReader(const CliHost& host, std::istream& in, bool fromStdin)
    : host_(host), in_(in), fromStdin_(fromStdin) {}

// Returns false only when the input ends before a single byte. An empty line is a successful read
// of an empty value, and a last line without a line break is accepted.
bool PasswordReader::StdinLine(SecureBytes* line) {
  line->clear();
  // Up to 1025 bytes are stored, one over the limit, so that AssignUtf8 can tell a line is too
  // long. Reserving the room up front avoids regrowth while reading.
  line->reserve(Password::kMaxBytes + 2);
  bool any = false;
  for (;;) {
    int c = in_.get();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    // Longer lines are kept short here and refused by AssignUtf8.
    if (line->size() <= Password::kMaxBytes) line->push_back(static_cast<uint8_t>(c));
  }
  // Drops the carriage return of a Windows line ending. A password of 1024 bytes plus "\r" is
  // stored as 1025 bytes and fits again after this.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

bool PasswordReader::FromSource(const std::string& prompt, bool allowEnv, Password* out,
                                std::string* error) {
  SecureBytes line;
  if (fromStdin_) {
    if (!StdinLine(&line)) {
      *error = "no password on standard input";
      return false;
    }
  } else if (allowEnv && !envUsed_ && host_.getEnv && host_.getEnv("SAFEBINDER_PASSWORD", &line)) {
    // Marked as used before the text is checked, so a reader takes the variable at most once.
    envUsed_ = true;
  } else if (!host_.readHidden || !host_.readHidden(prompt, &line)) {
    *error = "no terminal to ask for the password (use --password-stdin or SAFEBINDER_PASSWORD)";
    return false;
  }
  if (!out->AssignUtf8(line)) {
    *error = "the password is too long or not valid UTF-8";
    return false;
  }
  return true;
}

// Does not look at the environment, which holds only the wallet's password.
bool PasswordReader::Value(const std::string& prompt, SecureBytes* line, std::string* error) {
  if (fromStdin_) {
    if (StdinLine(line)) return true;
    *error = "no value on standard input";
    return false;
  }
  if (host_.readHidden && host_.readHidden(prompt, line)) return true;
  *error = "no terminal to ask for the value (use --password-stdin to give it on standard input)";
  return false;
}

bool PasswordReader::NewValue(const std::string& prompt, SecureBytes* line, std::string* error) {
  if (!Value(prompt, line, error)) return false;
  if (fromStdin_) return true;
  SecureBytes again;
  if (!Value("Repeat the value: ", &again, error)) {
    line->clear();
    return false;
  }
  // On a mismatch the first value is cleared, so the caller is not left with an unconfirmed one.
  if (again != *line) {
    line->clear();
    *error = "the two values differ";
    return false;
  }
  return true;
}

bool PasswordReader::Current(Password* out, std::string* error) {
  if (!FromSource("Password: ", true, out, error)) return false;
  // An empty answer is reported as a wrong password without trying it on the wallet.
  if (out->empty()) {
    *error = "wrong password";
    return false;
  }
  return true;
}

bool PasswordReader::New(Password* out, std::string* error) {
  // Comparing the flag before and after shows whether this very call took the variable. After
  // Current has used it, `envBefore` is true and the new password is asked for twice; if New is
  // the first to use it, no repeat is asked.
  bool envBefore = envUsed_;
  if (!FromSource("New password: ", true, out, error)) return false;
  bool fromEnv = !envBefore && envUsed_;
  std::string problem = NewPasswordProblem(out->text());
  if (!problem.empty()) {
    out->Wipe();
    *error = problem;
    return false;
  }
  if (fromEnv) return true;
  Password again;
  // The environment is barred here, so a repeat comes from the terminal or from the next line of
  // standard input.
  if (!FromSource("Repeat the new password: ", false, &again, error)) {
    out->Wipe();
    return false;
  }
  if (again.text() != out->text()) {
    out->Wipe();
    *error = "the two passwords differ";
    return false;
  }
  return true;
}

}  // namespace cli
}  // namespace sb
