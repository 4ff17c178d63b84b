/*
 * Connects the command line to Windows: it reads arguments, environment values and hidden input,
 * classifies and opens output paths, and provides time, waiting and random bytes. Paths arrive as
 * UTF-8 and pass through WidePath before a file is opened. HostOutputKind reports what a path
 * names without reading or writing its data, while HostOpenStream opens for writing and repeats
 * the stream test on its own handle, so it does not rely on an earlier answer. HandleOwner objects
 * close the handles on the early returns as well. PrepareConsole has to run before the first read
 * of standard input.
 */
#include <windows.h>
#include <shellapi.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "cli/platform.h"
#include "cli/text.h"
#include "platform/owners.h"
#include "platform/wide.h"

namespace sb {
namespace cli {
namespace {

std::string WideToUtf8(const wchar_t* s) { return Utf16ToUtf8(std::u16string(U(s))); }

std::wstring WidePath(const std::string& utf8) {
  std::u16string w;
  Utf8ToUtf16(utf8, &w);
  return ToW(w);
}

// Consoles and other character devices, and pipes, count as streams; a file on disk is
// FILE_TYPE_DISK and does not.
bool IsStreamHandle(HANDLE h) {
  const DWORD type = GetFileType(h);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

class HandleStream : public HostStream {
 public:
  // Members are initialised in declaration order, so owner_ must stay declared before h_: h is
  // already moved from when h_ is set, and the handle has to come from owner_.
  explicit HandleStream(HandleOwner h) : owner_(std::move(h)), h_(owner_.get()) {}
  bool Write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB; 2.5 GiB
      // takes at least three calls.
      const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
      DWORD done = 0;
      // A write may take fewer bytes than asked, and the loop goes on from there. Success with 0
      // bytes counts as failure, or the loop might never end. After false, part of the data may
      // already be written.
      if (!WriteFile(h_, p, chunk, &done, nullptr) || done == 0) return false;
      p += done;
      size -= done;
    }
    return true;
  }

 private:
  HandleOwner owner_;
  HANDLE h_;  // lent by owner_
};

}  // namespace

// The narrow argv is in the ANSI code page; the wide command line keeps every
// character of a path or a name.
std::vector<std::string> HostArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < n; ++i) args.push_back(WideToUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  // No crash dialog or error report that would copy the process's memory,
  // and standard input without a library buffer that could keep a password.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
}

bool HostGetEnv(const char* name, SecureBytes* value) {
  std::wstring wname;
  for (const char* p = name; *p; ++p) wname.push_back(static_cast<wchar_t>(*p));
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return false;
  std::u16string buf(n, u'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), W(&buf[0]), n);
  // The buffer held n units with the terminator, so a good read gives got below n. An empty value
  // gives 0 and looks like an unset variable.
  if (got == 0 || got >= n) {
    WipeMemory(&buf[0], buf.size() * sizeof(char16_t));
    return false;
  }
  buf.resize(got);
  std::string utf8 = Utf16ToUtf8(buf);
  value->assign(utf8.begin(), utf8.end());
  WipeMemory(&buf[0], buf.size() * sizeof(char16_t));
  WipeMemory(&utf8[0], utf8.size());
  return true;
}

bool HostRandomBytes(void* buffer, size_t size) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

OutputKind HostOutputKind(const std::string& path) {
  const std::wstring w = WidePath(path);
  // Opened for no access at all, the link itself rather than its end.
  HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Missing means that the last part of the path does not exist; a missing parent directory or a
    // refused open gives Other.
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND ? OutputKind::Missing : OutputKind::Other;
  }
  HandleOwner owner(h);
  OutputKind kind = OutputKind::Other;
  if (IsStreamHandle(h)) {
    kind = OutputKind::Stream;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
      // The link test comes first because a link to a directory carries both attributes. A plain
      // directory, or a failed query, stays Other.
      if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        kind = OutputKind::Link;
      else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        kind = OutputKind::Regular;
    }
  }
  return kind;
}

std::unique_ptr<HostStream> HostOpenStream(const std::string& path) {
  const std::wstring w = WidePath(path);
  // OPEN_EXISTING neither creates nor truncates, so a regular file that is turned down below keeps
  // its contents.
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  HandleOwner owner(h);
  if (!IsStreamHandle(h)) return nullptr;
  return std::unique_ptr<HostStream>(new HandleStream(std::move(owner)));
}

// Milliseconds since the system started, not the time of day: good for differences between two
// calls.
int64_t HostNowMs() { return static_cast<int64_t>(GetTickCount64()); }

bool HostWaitForInput(int ms) {
  // A console's handle is signalled by any input event (a wait that ends
  // early only looks again sooner); a pipe cannot be waited on, so there the
  // lock is noticed when the next line comes.
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(in) != FILE_TYPE_CHAR) return true;
  // A failed wait also returns true, which sends the caller on to the read instead of waiting
  // again.
  return WaitForSingleObject(in, static_cast<DWORD>(ms)) != WAIT_TIMEOUT;
}

bool HostReadHidden(const std::string& prompt, SecureBytes* line) {
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HandleOwner inOwner(in);
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  HandleOwner outOwner(out);  // the owner ignores INVALID_HANDLE_VALUE
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return false;
  std::u16string wprompt;
  Utf8ToUtf16(prompt, &wprompt);
  DWORD written = 0;
  if (out != INVALID_HANDLE_VALUE)
    WriteConsoleW(out, W(wprompt.c_str()), static_cast<DWORD>(wprompt.size()), &written, nullptr);
  SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
  wchar_t buf[512];
  DWORD got = 0;
  BOOL ok = ReadConsoleW(in, buf, 511, &got, nullptr);
  // Echo comes back before the result is tested, so the failure return below leaves the console as
  // it was found.
  SetConsoleMode(in, mode);
  if (out != INVALID_HANDLE_VALUE) WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
  line->clear();
  if (!ok) {
    SecureZeroMemory(buf, sizeof buf);
    return false;
  }
  while (got > 0 && (buf[got - 1] == L'\n' || buf[got - 1] == L'\r')) --got;
  // The count no longer includes the line end: "ab" and Enter reads 4 units and keeps 2. Enter
  // alone gives an empty line and true.
  std::u16string text(U(buf), got);
  std::string utf8 = Utf16ToUtf8(text);
  line->assign(utf8.begin(), utf8.end());
  SecureZeroMemory(buf, sizeof buf);
  WipeMemory(&text[0], text.size() * sizeof(char16_t));
  WipeMemory(&utf8[0], utf8.size());
  return true;
}

}  // namespace cli
}  // namespace sb
