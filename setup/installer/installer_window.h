// The installer's own screen: the whole device screen, a title strip and one
// line of status ("Installing Safebinder Max..."). It is the parent window
// the hooks get, so their dialog and message boxes sit over it. The object
// owns the window. Threads: the installer's thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace sbinstall {

constexpr wchar_t kInstallerWindowClass[] = L"SafebinderMax.Installer";

class InstallerWindow {
 public:
  InstallerWindow(const wchar_t* title, const wchar_t* status);
  ~InstallerWindow();
  InstallerWindow(const InstallerWindow&) = delete;
  InstallerWindow& operator=(const InstallerWindow&) = delete;

  HWND hwnd() const { return hwnd_; }  // null when it could not be made
  void SetStatus(const wchar_t* status);

  struct Screen;

 private:
  std::unique_ptr<Screen> screen_;  // outlives the window (destroyed first)
  HWND hwnd_ = nullptr;
};

}  // namespace sbinstall
