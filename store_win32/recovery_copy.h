// The recovery-copy command's Win32 side: runs the scan of store/recovery.h
// on a file under the wait cursor and reports what it kept (message 390 with
// the copy's device path and the numbers of categories, cards and damaged
// places). Paths are shown as the device knows them ("\My Documents\..."),
// a file outside the device root by its full path.
//
// Failures before the scan show nothing: the source, the copy's name or the
// header could not be had. A read or write failure during the scan deletes
// the unfinished copy (no half copy passes for a finished one) and says so:
// message 391 (the wallet could not be read) or 392 (the copy could not be
// written), with the wallet's path. Threads: the main window's thread.
#pragma once

#include <windows.h>

#include "store/file_io.h"

namespace sb {

// 1 when the copy was made and reported, 0 otherwise. fs: the files it
// works on (tests put faults under it).
int RecoveryCopy(HWND owner, const wchar_t* source, FileSystem& fs = HostFileSystem());

}  // namespace sb
