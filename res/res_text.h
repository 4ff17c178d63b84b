// Resource strings by number, for portable code and the shell alike.
//
// ResText returns a read-only, NUL-terminated text that lives for the whole
// run; a number the table lacks yields the empty text, never null. The
// built-in provider is the string table compiled from res/ at build time (the
// same source that windres puts into safebindermaxres.dll); the Win32 shell
// points the provider at the loaded library instead, so both read the same
// texts. Threads: any; set the provider once, before other threads start.
#pragma once

#include <cstdint>

namespace sb {

using ResTextProvider = const char16_t* (*)(uint32_t id);

const char16_t* ResText(uint32_t id);
void SetResTextProvider(ResTextProvider provider);  // null restores the built-in table
const char16_t* BuiltinResText(uint32_t id);

}  // namespace sb
