// The size of an attached file as it was before the wallet stored it. A
// card's item keeps a value rounded up to a multiple of 4 with zero bytes,
// so a picture or sound comes back with up to 3 zeros after its end. The
// formats tell their own end: a BMP and a RIFF wave their length in the
// header, a PNG, JPEG and GIF end in a byte that is never zero. Anything
// else keeps the stored size.
//
// Portable; reads only inside [data, data + size). Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sb {

size_t OriginalFileSize(const uint8_t* data, size_t size);

}  // namespace sb
