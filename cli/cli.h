// safebinder-cli: the command-line companion on the portable store.
//
// RunCli runs one command line (the arguments after the program name) with
// the given streams: standard input for --password-stdin, standard output
// for results, standard error for prompts and the one-line failure message.
// It returns the exit status: 0 on success, 1 on failure. Nothing throws out
// of it.
//
// Passwords never come from the arguments: they are read one per line from
// `in` with --password-stdin, else from the environment variable
// SAFEBINDER_PASSWORD, else from the terminal without echo. The host hooks
// below supply the environment and the terminal, so tests run in-process.
//
// Threads: one call at a time (the custom forms list is process-wide).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "store/secure.h"

namespace sb {
namespace cli {

struct CliHost {
  // The value of an environment variable (UTF-8); false when it is not set.
  std::function<bool(const char* name, SecureBytes* value)> getEnv;
  // Shows `prompt` and reads one line from the terminal without echo (UTF-8,
  // line end removed); false when there is no terminal.
  std::function<bool(const std::string& prompt, SecureBytes* line)> readHidden;

  // The system clipboard's text (UTF-8), for clip. Put and clear fail with
  // a reason (no clipboard tool, no display); get is false when the
  // clipboard holds no text it can read. Unset: no clipboard.
  std::function<bool(const SecureBytes& text, std::string* error)> clipboardPut;
  std::function<bool(SecureBytes* text)> clipboardGet;
  std::function<bool(std::string* error)> clipboardClear;
  // While caught (true), Ctrl-C is noted instead of ending the process;
  // waitOrInterrupt waits `ms` milliseconds and is true when one was noted
  // since the catching began (it then returns at once).
  std::function<void(bool on)> catchInterrupts;
  std::function<bool(int ms)> waitOrInterrupt;

  // For shell's idle lock: a monotonic clock in milliseconds (unset: the
  // session never locks by time), and a wait of up to `ms` for standard
  // input, false when none came (unset: the lock is noticed when the next
  // line arrives).
  std::function<int64_t()> nowMs;
  std::function<bool(int ms)> waitForInput;
};

// The host's own environment and terminal.
CliHost SystemHost();

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const CliHost& host);
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace cli
}  // namespace sb
