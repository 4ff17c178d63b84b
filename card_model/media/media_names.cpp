/*
 * Judges files by their names alone and opens none of them. The picker side filters names by
 * ending and orders them, while the path side cuts out a file name and turns its extension into a
 * format code. Each comparison of names folds letters through Lower, which changes A to Z and
 * nothing else, so results do not depend on the locale.
 */
#include "card_model/media/media_names.h"

#include "store/field_buffer.h"

namespace sb {
namespace {

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Whether the last characters of name[0..length) are `ending`, in any case.
bool EndsWith(const char16_t* name, size_t length, const char16_t* ending) {
  size_t n = std::char_traits<char16_t>::length(ending);
  // Without this, length - n would wrap around for a name shorter than the ending.
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // Only the name is folded, so `ending` must be given in lower case.
    if (Lower(name[length - n + i]) != ending[i]) return false;
  }
  return true;
}

bool EqualIgnoringCase(const std::u16string& a, const char16_t* b) {
  return a.size() == std::char_traits<char16_t>::length(b) && EndsWith(a.data(), a.size(), b);
}

}  // namespace

std::u16string FileNameOfPath(const std::u16string& path) {
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

uint32_t PictureTypeFromName(const std::u16string& name, uint32_t current) {
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return current;
  const std::u16string ext = name.substr(dot + 1);
  if (EqualIgnoringCase(ext, u"gif")) return PICTURE_GIF;
  if (EqualIgnoringCase(ext, u"bmp")) return PICTURE_BMP;
  if (EqualIgnoringCase(ext, u"png")) return PICTURE_PNG;
  if (EqualIgnoringCase(ext, u"jpg") || EqualIgnoringCase(ext, u"jpeg")) return PICTURE_JPEG;
  return PICTURE_OTHER;
}

bool PickerAccepts(PickKind kind, const char16_t* name, size_t length) {
  if (name == nullptr || length <= 4) return false;
  if (kind == PickKind::Sounds) return EndsWith(name, length, u".wav");
  return EndsWith(name, length, u".bmp") || EndsWith(name, length, u".jpg") ||
         EndsWith(name, length, u".png") || EndsWith(name, length, u".2bp") ||
         EndsWith(name, length, u".jpeg");
}

// "card10" sorts before "card2", since '1' < '2' decides at the fifth character.
bool NameLessIgnoringCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace sb
