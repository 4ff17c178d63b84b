// Zero-filled memory that reports a shortage itself.
//
// AllocZeroed gives `size` bytes of zeros, freed with FreeZeroed. When they
// cannot be had it shows string 508 with caption 500 and the error icon,
// owned by `owner` (the window the memory is for; null: none), and returns
// null. A size of 0 gives null without a message.
// Threads: the user-interface thread only (the message needs it).
#pragma once

#include <windows.h>

#include <cstddef>

namespace sb {

void* AllocZeroed(HWND owner, size_t size);
void FreeZeroed(void* p);

}  // namespace sb
