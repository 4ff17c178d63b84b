// The recovery-copy command's Win32 side: runs the scan of store/recovery.h
// on a file under the wait cursor and reports what it kept (message 390 with
// the copy's path and the numbers of categories, cards and damaged places).
//
// Failures show nothing: the source, the copy's name or the header could not
// be had, or the scan could not read or write (its unfinished copy is
// deleted, so no half copy passes for a finished one). Threads: the main
// window's thread.
#pragma once

#include <windows.h>

namespace sb {

// 1 when the copy was made and reported, 0 otherwise.
int RecoveryCopy(HWND owner, const wchar_t* source);

}  // namespace sb
