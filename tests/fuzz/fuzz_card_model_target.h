// The body of the card model's fuzz target, shared by the libFuzzer program
// and the native replay of its corpus (tests/native/cards).
//
// The input is a card record (its first 252 bytes) and its item list (the
// rest); the record's type is one of the built-in types, chosen by the
// type bytes. The card is loaded into the card model and built back; a
// card built from the built card must come out byte for byte the same.
// Anything else aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sbfuzz {

void FuzzCardModel(const uint8_t* data, size_t size);

}  // namespace sbfuzz
