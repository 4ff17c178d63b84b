// The few things the command line needs from the host: its arguments as
// UTF-8, an environment variable, a line read from the terminal without
// echo, and a console that shows UTF-8. platform_posix.cpp serves Linux,
// win/platform_win32.cpp Windows (console mode, wide environment).
//
// Threads: the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "store/secure.h"

namespace sb {
namespace cli {

std::vector<std::string> HostArguments(int argc, char** argv);  // without the program name
// The console, and the process's protection of what it reads: no core
// dumps or debugger attachment where the host allows, standard input unbuffered.
void PrepareConsole();
bool HostGetEnv(const char* name, SecureBytes* value);
bool HostReadHidden(const std::string& prompt, SecureBytes* line);

// What an output path names now, links not followed. A link whose end is a
// character device or FIFO (/dev/stdout) counts as that stream: writing it
// in place replaces nothing.
enum class OutputKind { Missing, Regular, Link, Stream, Other };
OutputKind HostOutputKind(const std::string& path);

// A character device or FIFO opened for writing in place (never created,
// never truncated). Write returns false once a write fails.
class HostStream {
 public:
  virtual ~HostStream() = default;
  virtual bool Write(const void* data, size_t size) = 0;
};
// Null when the path is not (or no longer) a character device or FIFO, or
// cannot be opened for writing. A FIFO's open waits for its reader.
std::unique_ptr<HostStream> HostOpenStream(const std::string& path);

}  // namespace cli
}  // namespace sb
