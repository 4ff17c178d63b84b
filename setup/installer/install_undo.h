// What one install run changed on the device, so that a run that fails at
// any step can put everything back as it found it: the folders and files it
// made, the files it replaced (kept aside until the run ends), and the
// registry keys it may write: the program's "File" value, which the hooks
// set before the copy, with the program's and the maker's keys, and the
// installer's record.
//
// Saved before the first change (SaveRegistry); Undo() takes back what was
// noted, in reverse order; Keep() ends a run that succeeded (the replaced
// files' old copies go). Whatever cannot be put back is reported. Threads:
// the installer's thread.
#pragma once

#include <string>
#include <vector>

#include "setup/installer/install_record.h"
#include "setup/installer/report.h"

namespace sbinstall {

class InstallUndo {
 public:
  explicit InstallUndo(Report report) : report_(std::move(report)) {}
  InstallUndo(const InstallUndo&) = delete;
  InstallUndo& operator=(const InstallUndo&) = delete;

  // The registry as it is before the run, with the record read before it.
  void SaveRegistry(const InstallRecord& previous);
  // Makes the folder unless it is there; false when it is not a folder then.
  bool MakeFolder(const std::wstring& path);
  // Copies `from` to `to`; an existing `to` is kept aside until Keep().
  bool CopyInto(const std::wstring& from, const std::wstring& to);
  // A file this run made by other means (the sample wallet).
  void Made(const std::wstring& path) { files_.push_back(path); }

  void Undo();
  void Keep();

 private:
  struct Replaced {
    std::wstring path, aside;
  };
  struct Value {
    bool present = false;
    std::vector<unsigned char> data;
    unsigned long type = 0;
  };
  Report report_;
  std::vector<std::wstring> folders_, files_;
  std::vector<Replaced> replaced_;
  InstallRecord previous_;
  bool programKey_ = false, makerKey_ = false, recordKey_ = false;
  Value file_;
};

}  // namespace sbinstall
