// The program's own file picker: every picture or sound file on the whole
// device, found by walking it from its root "\", in one list sorted by name
// without regard to case.
//
// Modal, full screen, template 103. The walk runs on a worker thread while
// the dialog shows the wait cursor, so a device with thousands of files
// never holds up the interface; closing the dialog stops the walk. Links and
// junctions are not followed, and folders deeper than a path can hold are
// skipped, so the walk always ends inside the device root.
//
// Threads: PickFile on the user-interface thread; FindPickableFiles on any.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "card_model/media/media_names.h"

namespace sb {

constexpr size_t kPickedPathChars = 260;  // the output buffer, with the terminator

struct PickableFile {
  std::wstring path;  // device path, "\..."
  std::wstring name;  // the file name alone
};

// 1 with the chosen file's device path in path[260]; 0 when cancelled or
// nothing was chosen (path unchanged).
int PickFile(HWND owner, PickKind kind, wchar_t* path);

// The walk alone: every file under the device root that the picker lists,
// sorted as the list shows them. Stops early (with what it has) when
// *cancel becomes true.
std::vector<PickableFile> FindPickableFiles(PickKind kind, const std::atomic<bool>* cancel = nullptr);

}  // namespace sb
