// File names of attachments: the format a name implies and the picker's
// name rules.
#include <gtest/gtest.h>

#include "cards/model/media/media_names.h"
#include "store/field_buffer.h"

namespace sb {
namespace {

TEST(MediaNames, FileNameIsThePathAfterItsLastBackslash) {
  EXPECT_EQ(FileNameOfPath(u"\\My Documents\\Photos\\passport.jpg"), u"passport.jpg");
  EXPECT_EQ(FileNameOfPath(u"passport.jpg"), u"passport.jpg");
  // A path that ends in a backslash has nothing after it, so the name is empty and not that of the
  // last folder.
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
  // Each of these names has a dot, so the 99 passed in must be replaced, by PICTURE_OTHER where
  // the ending is unknown or, as in "x.", empty.
  for (const Case& c : cases) EXPECT_EQ(PictureTypeFromName(c.name, 99), c.expected) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  // Without a dot the code stays as it was.
  EXPECT_EQ(PictureTypeFromName(u"noextension", PICTURE_PNG), PICTURE_PNG);
}

// The picker's endings differ from the formats PictureTypeFromName knows: GIF has a code there but
// is refused here, while .2bp is accepted here though its code is PICTURE_OTHER. An ending alone,
// such as ".bmp", is refused; one character before it is enough, as in "p.JPEG".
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
    EXPECT_EQ(PickerAccepts(PickKind::Pictures, n), c.picture) << std::string(n.begin(), n.end());
    EXPECT_EQ(PickerAccepts(PickKind::Sounds, n), c.sound) << std::string(n.begin(), n.end());
  }
  // A null name is refused even when a length of 10 comes with it.
  EXPECT_FALSE(PickerAccepts(PickKind::Pictures, nullptr, 10));
}

TEST(MediaNames, ListOrderIgnoresCase) {
  EXPECT_TRUE(NameLessIgnoringCase(u"apple.bmp", u"Banana.bmp"));
  EXPECT_FALSE(NameLessIgnoringCase(u"Banana.bmp", u"apple.bmp"));
  // Names that differ only in case count as equal, so "less" must be false, as a sort's strict
  // order requires.
  EXPECT_FALSE(NameLessIgnoringCase(u"A.bmp", u"a.bmp"));
  EXPECT_TRUE(NameLessIgnoringCase(u"a.bmp", u"a.bmpx"));
}

}  // namespace
}  // namespace sb
