// File names of attachments: the format a name implies and the picker's
// name rules; and how long a stored file was before the wallet padded it.
#include <gtest/gtest.h>

#include "card_model/media/media_names.h"
#include "card_model/media/stored_size.h"
#include "store/field_buffer.h"

namespace sb {
namespace {

// A path without a backslash is returned whole, and one that ends in a backslash gives an empty
// name.
TEST(MediaNames, FileNameIsThePathAfterItsLastBackslash) {
  EXPECT_EQ(FileNameOfPath(u"\\My Documents\\Photos\\passport.jpg"), u"passport.jpg");
  EXPECT_EQ(FileNameOfPath(u"passport.jpg"), u"passport.jpg");
  EXPECT_EQ(FileNameOfPath(u"\\dir\\"), u"");
}

TEST(MediaNames, FormatFollowsTheTextAfterTheLastDotInAnyCase) {
  struct Case {
    const char16_t* name;
    uint32_t expected;
  } cases[] = {
      {u"a.bmp", PICTURE_BMP},      {u"A.GIF", PICTURE_GIF},       {u"x.Jpg", PICTURE_JPEG},
      {u"x.jpeg", PICTURE_JPEG},    {u"x.PNG", PICTURE_PNG},       {u"x.2bp", PICTURE_OTHER},
      {u"x.png.bmp", PICTURE_BMP},  {u"x.bmp.txt", PICTURE_OTHER}, {u"x.", PICTURE_OTHER},
      {u"x.jpegx", PICTURE_OTHER},
  };
  // 99 stands for the type held before. No case expects it, which shows that a name with a dot
  // always sets a type, even `x.` with nothing after the dot.
  for (const Case& c : cases) EXPECT_EQ(PictureTypeFromName(c.name, 99), c.expected) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  // Without a dot the code stays as it was.
  EXPECT_EQ(PictureTypeFromName(u"noextension", PICTURE_PNG), PICTURE_PNG);
}

// An ending alone is not enough: `.bmp` needs at least one character before it. The picker's list
// also differs from the known formats: GIF names are refused, while `.2bp` is listed although its
// type is `PICTURE_OTHER`.
TEST(MediaNames, PickerListsOnlyLongEnoughNamesWithTheListedEndings) {
  struct Case {
    const char16_t* name;
    bool picture;
    bool sound;
  } cases[] = {
      {u"photo.bmp", true, false}, {u"photo.JPG", true, false},  {u"photo.png", true, false},
      {u"scan.2bp", true, false},  {u"photo.jpeg", true, false}, {u"p.JPEG", true, false},
      {u"anim.gif", false, false}, {u"ANIM.GIF", false, false},  {u"ring.wav", false, true},
      {u"RING.WAV", false, true},  {u".bmp", false, false},      {u".wav", false, false},
      {u"a.bm", false, false},     {u"bmp", false, false},       {u"photo.bmpx", false, false},
      {u"photo_bmp", false, false}, {u"x.jpe", false, false},    {u"", false, false},
  };
  for (const Case& c : cases) {
    std::u16string n = c.name;
    // Both kinds are asked for each name, so a sound offered as a picture would fail too.
    EXPECT_EQ(PickerAccepts(PickKind::Pictures, n), c.picture) << std::string(n.begin(), n.end());
    EXPECT_EQ(PickerAccepts(PickKind::Sounds, n), c.sound) << std::string(n.begin(), n.end());
  }
  // A null name is refused whatever length comes with it.
  EXPECT_FALSE(PickerAccepts(PickKind::Pictures, nullptr, 10));
}

TEST(MediaNames, ListOrderIgnoresCase) {
  // By plain character codes B (66) would come before a (97).
  EXPECT_TRUE(NameLessIgnoringCase(u"apple.bmp", u"Banana.bmp"));
  EXPECT_FALSE(NameLessIgnoringCase(u"Banana.bmp", u"apple.bmp"));
  // Names that differ only in case are equal, so neither is less; sorting needs such a strict
  // order.
  EXPECT_FALSE(NameLessIgnoringCase(u"A.bmp", u"a.bmp"));
  EXPECT_TRUE(NameLessIgnoringCase(u"a.bmp", u"a.bmpx"));
}

// A file as the wallet stores it: padded with zeros to a multiple of 4.
std::string Stored(std::string file) {
  // Rounds up by integer division: 17 bytes become 20, 21 become 24, and a multiple of 4 stays as
  // it is.
  file.resize((file.size() + 3) / 4 * 4, '\0');
  return file;
}

TEST(MediaNames, AStoredFileLosesOnlyThePaddingItsOwnHeaderProves) {
  // The file's own last two bytes are zeros, so stripping zeros blindly would leave 15 bytes
  // instead of 17.
  std::string bmp = "BM" + std::string(4, '\0') + std::string(9, 'x') + std::string(2, '\0');  // 17 bytes
  bmp[2] = 17;
  std::string wave = "RIFF" + std::string(4, '\0') + "WAVEfmt data" + std::string(1, '\0');  // 21 bytes
  // A RIFF size leaves out the first 8 bytes: 21 - 8 = 13.
  wave[4] = 13;
  std::string shortWave = wave;
  shortWave[4] = 8;  // says 16 bytes: not the padding of a 21-byte file
  // The length is given because the literal contains zeros, which would otherwise end the string
  // early.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xD9\0\0\0", 7);  // ends in zeros of its own
  const struct {
    const char* what;
    std::string stored;
    size_t expected;
  } cases[] = {
      {"a BMP, its size in its header", Stored(bmp), 17},
      {"a wave, its size in its header", Stored(wave), 21},
      {"a wave whose header says less", Stored(shortWave), 24},
      {"a BMP whose padding is not zeros", bmp + "abc", 20},
      {"a JPEG ending in zeros", Stored(jpeg), 8},
      {"a PNG", Stored(std::string("\x89PNG\r\n\x1a\n!", 9)), 12},
      {"five bytes of no known kind", Stored("hello"), 8},
      {"a BMP header claiming more than is stored", std::string("BM\xFF\xFF\0\0", 6) + "xx", 8},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.stored.data());
    // Where the header does not prove the padding, the stored size is the answer. The 20-byte BMP
    // claims 17, but its last three bytes are not zeros, so 20 stays; a claim of 65,535 in 8
    // stored bytes is ignored.
    EXPECT_EQ(OriginalFileSize(p, c.stored.size()), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace sb
