// A launcher for tests: records every start instead of doing it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/launcher.h"

namespace sb {
namespace uitest {

class RecordingLauncher : public Launcher {
 public:
  explicit RecordingLauncher(bool answer = true) : answer_(answer) { SetLauncherForTesting(this); }
  ~RecordingLauncher() override { SetLauncherForTesting(nullptr); }
  RecordingLauncher(const RecordingLauncher&) = delete;
  RecordingLauncher& operator=(const RecordingLauncher&) = delete;

  bool Launch(const std::wstring& program, const std::wstring& commandLine) override {
    calls.emplace_back(program, commandLine);
    return answer_;
  }
  std::vector<std::pair<std::wstring, std::wstring>> calls;  // program, command line

 private:
  bool answer_;
};

}  // namespace uitest
}  // namespace sb
