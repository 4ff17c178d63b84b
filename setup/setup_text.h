// The library's texts, from its own string table (setup.rc).
//
// A text is loaded into one of two buffers of 1024 characters, so a message
// and its caption can be held at once; the pointer stays valid until the
// next load into the same buffer. A string that cannot be loaded reads as
// empty. Threads: the installer's thread (the buffers are the library's own).
#pragma once

#include <windows.h>

namespace sbsetup {

constexpr int kTextBufferChars = 1024;
enum TextBuffer { kFirstBuffer = 0, kSecondBuffer = 1 };

// The library's module, recorded by its entry point.
void SetLibraryInstance(HINSTANCE instance);
HINSTANCE LibraryInstance();

const wchar_t* LoadText(UINT id, TextBuffer buffer);

}  // namespace sbsetup
