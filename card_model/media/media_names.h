// Names of picture and sound files: a path's file name, the picture format
// (item 451) a file name implies, and which files the file picker lists.
//
// Portable; pure functions. Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sb {

enum class PickKind : int { Pictures = 0, Sounds = 1 };

// The path after its last "\" (the whole path when it has none).
std::u16string FileNameOfPath(const std::u16string& path);

// The format code for the text after the name's last ".", in any case:
// "bmp" 1, "gif" 2, "jpg" or "jpeg" 3, "png" 4, anything else 0. A name
// without a "." leaves `current` as it was.
uint32_t PictureTypeFromName(const std::u16string& name, uint32_t current);

// Whether the picker lists a file of this name: longer than 4 characters and
// ending, in any case, in ".wav" (sounds) or ".bmp", ".jpg", ".png", ".2bp"
// or ".jpeg" (pictures). GIF files are never offered.
bool PickerAccepts(PickKind kind, const char16_t* name, size_t length);
inline bool PickerAccepts(PickKind kind, const std::u16string& name) {
  return PickerAccepts(kind, name.data(), name.size());
}

// Case-blind (ASCII letters) ordering of two names, for the picker's list.
bool NameLessIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace sb
