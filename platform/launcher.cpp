/*
 * Turns a device program name and command line into a desktop action. LaunchProgram hands both to
 * the test launcher when one is set, else to the desktop launcher, which asks MapLaunch for a
 * LaunchTarget and then acts on its kind. The Map functions decide without starting anything: they
 * strip blanks and quotes, check the text and return an empty target to refuse. A refusal keeps
 * the kind None, which the desktop launcher reports as false.
 */
#include "platform/launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cwctype>

#include "platform/device_paths.h"
#include "platform/owners.h"

namespace sb {
namespace {

// Null means the desktop launcher. The pointer is not owned, so a test must keep its launcher
// alive while calls may still use it.
std::atomic<Launcher*> g_testLauncher{nullptr};

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == L' ' || s[b] == L'\t')) ++b;
  while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t')) --e;
  return s.substr(b, e - b);
}

// Takes off one surrounding pair only. An unmatched or inner quote stays in the text, where
// HasBadChars then refuses it.
std::wstring Unquote(const std::wstring& s) {
  if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') return s.substr(1, s.size() - 2);
  return s;
}

bool HasBadChars(const std::wstring& s) {
  for (wchar_t c : s)
    if (c < 32 || c == 127 || c == L'"') return true;
  return false;
}

// The prefix must be given in lower case, since only the text is lowered. A text shorter than the
// prefix simply compares unequal.
bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
  return Lower(s.substr(0, wcslen(prefix))) == prefix;
}

// Drops any folder part, so "\Windows\IExplore.exe" and "iexplore.exe" select the same mapping.
std::wstring ProgramName(const std::wstring& program) {
  size_t slash = program.find_last_of(L"\\/");
  return Lower(slash == std::wstring::npos ? program : program.substr(slash + 1));
}

// Keeps the characters an address or URL may carry as they are and
// percent-encodes the rest, so the text cannot change what the shell opens.
std::wstring PercentEncode(const std::wstring& s, const wchar_t* keep) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  for (wchar_t c : s) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
        wcschr(L"-._~", c) || (c > 127) || (c && wcschr(keep, c))) {
      out += c;
    } else {
      // Characters above 127 were kept, so two hex digits are enough here: a space (32) becomes
      // "%20".
      out += L'%';
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    }
  }
  return out;
}

LaunchTarget MapBrowser(const std::wstring& cmd) {
  std::wstring url = Unquote(Trim(cmd));
  if (url.empty() || HasBadChars(url)) return {};
  if (!(StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://") ||
        StartsWithNoCase(url, L"ftp://"))) {
    // A bare host ("www.example.com/x") is a web address; any other scheme
    // (file:, javascript:, a drive letter) is refused.
    if (url.find(L':') != std::wstring::npos && url.find(L':') < url.find(L'/')) return {};
    if (url[0] == L'\\' || url[0] == L'/') return {};
    url = L"http://" + url;
  }
  // The percent sign is kept so that escapes already in the URL are not encoded twice: "a%20b"
  // stays as it is.
  return {LaunchTarget::ShellOpen, PercentEncode(url, L":/?#[]@!$&'()*+,;=%")};
}

LaunchTarget MapMail(const std::wstring& cmd) {
  std::wstring rest = Trim(cmd);
  if (!StartsWithNoCase(rest, L"-to")) return {};
  rest = Trim(rest.substr(3));
  std::wstring addr = Unquote(rest);
  if (HasBadChars(addr)) return {};
  // Here "?", "&", "=" and "%" are encoded, so an address cannot add mail fields: "a@b?subject=x"
  // becomes "a@b%3Fsubject%3Dx".
  return {LaunchTarget::ShellOpen, L"mailto:" + PercentEncode(addr, L"@+!$'*")};
}

LaunchTarget MapViewer(const std::wstring& cmd) {
  std::wstring path = Unquote(Trim(cmd));
  if (path.empty() || HasBadChars(path)) return {};
  std::wstring host = ResolveDevicePath(path.c_str());
  if (host.empty()) return {};
  return {LaunchTarget::Notepad, host};
}

std::wstring ProgramFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  // A result of MAX_PATH means the path was cut short, so it is dropped rather than used to build
  // a wrong folder.
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  std::wstring p(buf, n);
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

LaunchTarget MapHelp(const std::wstring& cmd) {
  std::wstring name = Unquote(Trim(cmd));
  if (name.empty() || HasBadChars(name)) return {};
  // Cuts off a topic such as "#Main" before the extension test and file lookup; it is not passed
  // on. Without a "#", find gives npos and the whole name is taken.
  std::wstring file = name.substr(0, name.find(L'#'));
  std::wstring lower = Lower(file);
  auto endsWith = [&](const wchar_t* ext) {
    size_t n = wcslen(ext);
    // The strict comparison refuses a name that is nothing but the extension.
    return lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0;
  };
  if (!endsWith(L".htm") && !endsWith(L".html")) return {};
  std::wstring host;
  // A device path is resolved; a bare file name is looked for beside the program. Another path,
  // relative or with a drive, leaves host empty and is refused.
  if (IsDevicePath(file.c_str())) {
    host = ResolveDevicePath(file.c_str());
  } else if (file.find_first_of(L"\\/:") == std::wstring::npos) {
    std::wstring folder = ProgramFolder();
    if (!folder.empty()) host = folder + L"\\" + file;
  }
  if (host.empty()) return {};
  return {LaunchTarget::ShellOpen, host};
}

class DesktopLauncher : public Launcher {
 public:
  bool Launch(const std::wstring& program, const std::wstring& commandLine) override {
    LaunchTarget t = MapLaunch(program, commandLine);
    switch (t.kind) {
      case LaunchTarget::ShellOpen: {
        HINSTANCE r = ShellExecuteW(nullptr, L"open", t.target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecuteW reports success as a value above 32; smaller values are error codes.
        return reinterpret_cast<INT_PTR>(r) > 32;
      }
      case LaunchTarget::Notepad: {
        wchar_t sys[MAX_PATH];
        UINT n = GetSystemDirectoryW(sys, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        std::wstring exe = std::wstring(sys) + L"\\notepad.exe";
        // Quotes keep a path with spaces as one argument. CreateProcessW may write to its command
        // line, so it gets this modifiable string and not a constant.
        std::wstring line = L"\"" + exe + L"\" \"" + t.target + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
          return false;
        HandleOwner thread(pi.hThread), process(pi.hProcess);  // the viewer runs on by itself
        return true;
      }
      case LaunchTarget::None:
        break;
    }
    return false;
  }
};

DesktopLauncher g_desktopLauncher;

}  // namespace

LaunchTarget MapLaunch(const std::wstring& program, const std::wstring& commandLine) {
  std::wstring name = ProgramName(program);
  if (name == L"iexplore.exe") return MapBrowser(commandLine);
  if (name == L"tmail.exe" || name == L"pmail.exe") return MapMail(commandLine);
  if (name == L"pword.exe") return MapViewer(commandLine);
  if (name == L"peghelp.exe") return MapHelp(commandLine);
  return {};
}

bool LaunchProgram(const wchar_t* program, const wchar_t* commandLine) {
  if (!program) return false;
  // Read once, so the whole call uses the same launcher even if the setting changes meanwhile.
  Launcher* l = g_testLauncher.load();
  if (!l) l = &g_desktopLauncher;
  return l->Launch(program, commandLine ? commandLine : L"");
}

void SetLauncherForTesting(Launcher* launcher) { g_testLauncher.store(launcher); }

}  // namespace sb
