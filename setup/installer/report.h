// Where the installer's messages for the person at the console go: one call
// per line. The installer and its undo record share it.
#pragma once

#include <functional>
#include <string>

namespace sbinstall {

using Report = std::function<void(const std::wstring& line)>;

}  // namespace sbinstall
