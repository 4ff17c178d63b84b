// The few things the command line needs from the host: its arguments as
// UTF-8, an environment variable, a line read from the terminal without
// echo, and a console that shows UTF-8. platform_posix.cpp serves Linux,
// win/platform_win32.cpp Windows (console mode, wide environment).
//
// Threads: the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Bytes from the OS's cryptographic random source; false when it fails.
bool HostRandomBytes(void* buffer, size_t size);

// The clipboard: the Win32 clipboard on Windows; elsewhere the desktop's
// tools found on PATH (wl-copy and wl-paste under Wayland, else xclip or
// xsel), given the text on a pipe, never as an argument.
bool HostClipboardPut(const SecureBytes& text, std::string* error);
bool HostClipboardGet(SecureBytes* text);
bool HostClipboardClear(std::string* error);
// While caught, Ctrl-C (or a hang-up or termination request) is noted
// instead of ending the process; the wait sleeps up to `ms` and is true
// when one was noted since the catching began.
void HostCatchInterrupts(bool on);
bool HostWaitOrInterrupt(int ms);
// A monotonic clock, and a wait of up to `ms` for standard input (false
// when nothing came).
int64_t HostNowMs();
bool HostWaitForInput(int ms);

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
