// The size of an attached file as it was before the wallet stored it. A
// card's item keeps a value rounded up to a multiple of 4 with zero bytes,
// so a picture or sound comes back with up to 3 zeros after its end. Only
// a length the file's own header gives (a BMP's, a RIFF wave's) is certain
// enough to drop them; anything else keeps the stored size, since a zero
// at its end may be its own and no byte of a file is ever cut.
//
// Portable; reads only inside [data, data + size). Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sb {

size_t OriginalFileSize(const uint8_t* data, size_t size);

}  // namespace sb
