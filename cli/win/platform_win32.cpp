/*
 * Supplies the Windows side of the command line: arguments, console setup, environment values,
 * random bytes and hidden line input. Text comes from the wide Win32 calls as UTF-16 and is handed
 * on as UTF-8. Environment values and typed lines go into the caller's SecureBytes, and the local
 * text buffers they passed through are wiped before return. The functions share no state of their
 * own, but PrepareConsole has to run before anything reads standard input, because setvbuf must
 * precede the first operation on a stream.
 */
#include <windows.h>
#include <shellapi.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "cli/platform.h"
#include "cli/text.h"
#include "platform/wide.h"

namespace sb {
namespace cli {
namespace {

std::string WideToUtf8(const wchar_t* s) { return Utf16ToUtf8(std::u16string(U(s))); }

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
  // The pointer array and its strings are one block, so a single LocalFree releases both.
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
  // Without a buffer the call returns the size including the terminator, with one the length
  // excluding it: "abc" gives n = 4, then got = 3.
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return false;
  std::u16string buf(n, u'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), W(&buf[0]), n);
  // A result of n or more means the value grew between the two calls. An empty value gives 0 and
  // is reported like an unset variable.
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

bool HostReadHidden(const std::string& prompt, SecureBytes* line) {
  // CONIN$ is the console itself, even when standard input is redirected.
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    CloseHandle(in);
    return false;
  }
  std::u16string wprompt;
  Utf8ToUtf16(prompt, &wprompt);
  DWORD written = 0;
  if (out != INVALID_HANDLE_VALUE)
    WriteConsoleW(out, W(wprompt.c_str()), static_cast<DWORD>(wprompt.size()), &written, nullptr);
  SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
  wchar_t buf[512];
  DWORD got = 0;
  BOOL ok = ReadConsoleW(in, buf, 511, &got, nullptr);
  // Restored before ok is looked at, so a failed read does not leave the console without echo.
  SetConsoleMode(in, mode);
  if (out != INVALID_HANDLE_VALUE) {
    WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
    CloseHandle(out);
  }
  CloseHandle(in);
  line->clear();
  if (!ok) {
    SecureZeroMemory(buf, sizeof buf);
    return false;
  }
  while (got > 0 && (buf[got - 1] == L'\n' || buf[got - 1] == L'\r')) --got;
  // Typing "ab" and Enter reads 4 units, cut to 2 here; an empty line still succeeds.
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
