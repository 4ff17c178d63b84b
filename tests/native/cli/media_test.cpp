// attach, detach, extract and show's picture and sound: the stored form the
// program reads (position in the record, items 450-452 and 460-461, the
// sound flags), byte-for-byte extraction, and the refusals.
#include "card_model/card_buffer.h"
#include "cli_harness.h"
#include "store/field_buffer.h"
#include "store/wallet_document.h"

namespace sbtest {
namespace {

// Drives attach, detach, extract and show against a fresh wallet with one unprotected card. SetUp
// builds that wallet before each test, File() writes input files beside it, and ShowJson() reads
// the card back to see what was stored. Some tests also read raw bytes of the wallet file, at
// offsets that hold because SetUp adds the category first and the card second. The last test opens
// the wallet through sb::WalletDocument, to check that the command line and the card model agree
// on the stored form.
class Media : public CliTest {
 protected:
  // The category takes the first 252-byte record of the file and the card the second. The raw
  // offsets in the tests below count on that order; another record added before the card would
  // shift them.
  void SetUp() override {
    CliTest::SetUp();
    CreateWallet();
    plainCat_ = AddCategory("Travel");
    card_ = AddCard(plainCat_, "Passport", {"--set", "501=Jo", "--notes", "renew 2030"});
  }
  std::string Id() const { return std::to_string(card_); }
  // Returns the full path, so a call can stand inside an argument list and the file exists before
  // the command runs.
  std::string File(const std::string& name, const std::string& bytes) {
    WriteFile(Path(name), bytes);
    return Path(name);
  }
  // Checks with EXPECT because a gtest ASSERT needs a function that returns void. A failed run is
  // reported, but its output is still parsed.
  JsonValue ShowJson() {
    CliResult r = RunPw({"show", wallet_, Id(), "--json"}, "secret\n");
    EXPECT_EQ(r.rc, 0) << r.err;
    return ParseJson(r.out);
  }
  uint32_t plainCat_ = 0;
  uint32_t card_ = 0;
};

// Files whose length is no multiple of 4, so the wallet pads them.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR-and-more-bytes\x82";
// 4 + 9 + 2 = 15 bytes. Padding to a multiple of 4 adds one zero, and no length in these bytes
// tells where the picture ends, so that zero comes back on extraction.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif data" + std::string("\xFF\xD9", 2);
// A BMP and a wave that end in zero bytes of their own: their headers tell
// where they end.
std::string Bmp() {
  // 2 + 4 + 11 + 2 = 19 bytes. The last two are zeros that belong to the file, so cutting trailing
  // zeros on extraction would lose them.
  std::string b = "BM" + std::string(4, '\0') + std::string(11, 'x') + std::string(2, '\0');
  // A BMP holds its file size as a little-endian number from offset 2. 19 fits the low byte and
  // the other three stay zero; a sample of more than 255 bytes would need them set too.
  b[2] = static_cast<char>(b.size());
  return b;
}
std::string Wave() {
  // 4 + 4 + 12 + 1 = 21 bytes, ending in a zero of its own.
  std::string w = "RIFF" + std::string(4, '\0') + "WAVEfmt data" + std::string(1, '\0');
  // The size in a RIFF header leaves out the first 8 bytes, so 13 is written here and a reader
  // gets 13 + 8 = 21 back.
  w[4] = static_cast<char>(w.size() - 8);
  return w;
}

TEST_F(Media, AttachedFilesShowAsStoredAndComeBackByteForByte) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* option;
    size_t padding;  // zeros kept after a file whose header gives no length
  } cases[] = {
      {"passport.png", kPng, "--picture", 0},
      {"photo.JPEG", kJpeg, "--picture", 1},
      {"zeros.jpg", std::string("\xFF\xD8\xFF\xD9\0\0\0", 7), "--picture", 1},
      {"five", "hello", "--picture", 3},
      {"scan.bmp", Bmp(), "--picture", 0},
      {"ring.wav", Wave(), "--sound", 0},
  };
  for (const Case& c : cases) {
    const std::string in = File(c.file, c.bytes);
    ASSERT_EQ(Run({"attach", wallet_, Id(), c.option, in}).rc, 0) << c.file;
    // Extraction refuses an existing file, so the result needs a name that differs from the
    // input's.
    const std::string out = Path(std::string("back_") + c.file);
    CliResult x = Run({"extract", wallet_, Id(), c.option, "--out", out});
    ASSERT_EQ(x.rc, 0) << x.err;
    // Kept padding is part of the expected bytes: "hello" is 5 bytes, is padded to 8 and returns
    // with 3 zeros. The BMP returns with none, since its header gives the length.
    EXPECT_EQ(ReadFile(out), c.bytes + std::string(c.padding, '\0')) << c.file;
  }
  JsonValue card = ShowJson();
  EXPECT_EQ(card["picture"]["name"].s, "scan.bmp");
  EXPECT_EQ(card["picture"]["type"].u(), 1u);
  EXPECT_EQ(card["picture"]["position"].u(), 3u);  // a new picture starts top right
  // 19, the length in the header, not the padded 20.
  EXPECT_EQ(card["picture"]["size"].u(), Bmp().size());
  EXPECT_EQ(card["sound"]["name"].s, "ring.wav");
  EXPECT_EQ(card["sound"]["size"].u(), Wave().size());
  EXPECT_FALSE(card["sound"]["autoPlay"].b);
  // The fields and notes stay.
  EXPECT_EQ(card["notes"].s, "renew 2030");
  CliResult text = Run({"show", wallet_, Id()});
  EXPECT_NE(text.out.find("Picture: scan.bmp (type 1 BMP, position 3 top right, 19 bytes)"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Sound: ring.wav (" + std::to_string(Wave().size()) + " bytes)"), std::string::npos)
      << text.out;
  // The wallet must still pass its own check after pictures of different lengths have replaced one
  // another.
  EXPECT_EQ(Run({"check", wallet_}).rc, 0);
}

// Looks at the settings both through show and in the raw record. show alone would not notice a
// wrong offset that the command line used for writing and reading alike.
TEST_F(Media, PositionFormatAndAutoPlayAreStoredAsTheProgramReadsThem) {
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--picture", File("tiled.gif", "GIF89a;"), "--position", "10"}).rc, 0);
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--sound", File("a.wav", Wave()), "--auto-play"}).rc, 0);
  JsonValue card = ShowJson();
  EXPECT_EQ(card["picture"]["type"].u(), 2u);
  EXPECT_EQ(card["picture"]["position"].u(), 10u);
  EXPECT_TRUE(card["sound"]["autoPlay"].b);
  // The raw record: position at 72, sound flags 3 at 75 (card at 844 + 252).
  const std::string raw = ReadFile(wallet_);
  // Stops the test before the indexing below if the file is too short for two records: 844 + 504 =
  // 1348 bytes, while the offsets read are 1168 and 1171.
  ASSERT_GT(raw.size(), 844u + 2 * 252u);
  EXPECT_EQ(static_cast<unsigned char>(raw[844 + 252 + 72]), 10);
  EXPECT_EQ(static_cast<unsigned char>(raw[844 + 252 + 75]), 3);
  // Another picture without an extension keeps the format; its own position.
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--picture", File("noext", "GIF89a!;"), "--position", "7"}).rc, 0);
  card = ShowJson();
  EXPECT_EQ(card["picture"]["name"].s, "noext");
  EXPECT_EQ(card["picture"]["type"].u(), 2u);
  EXPECT_EQ(card["picture"]["position"].u(), 7u);
  // "GIF89a!;" is 8 bytes, already a multiple of 4, so no padding can hide in this size.
  EXPECT_EQ(card["picture"]["size"].u(), 8u);
}

// Takes the sound off first and checks that the picture stays, then takes off the picture. The raw
// bytes are read once both are gone.
TEST_F(Media, DetachRemovesOneAttachmentAndSaysWhenThereIsNone) {
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--picture", File("p.png", kPng)}).rc, 0);
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--sound", File("s.wav", Wave()), "--auto-play"}).rc, 0);
  ASSERT_EQ(Run({"detach", wallet_, Id(), "--sound"}).rc, 0);
  JsonValue card = ShowJson();
  EXPECT_EQ(card["picture"]["name"].s, "p.png");
  // The key must be absent from the JSON, not present with an empty value.
  EXPECT_FALSE(card.fields.count("sound"));
  ASSERT_EQ(Run({"detach", wallet_, Id(), "--picture"}).rc, 0);
  EXPECT_FALSE(ShowJson().fields.count("picture"));
  const std::string raw = ReadFile(wallet_);
  EXPECT_EQ(raw[844 + 252 + 72], 0);
  EXPECT_EQ(raw[844 + 252 + 75], 0);
  // Searched for as plain bytes and, on the next line, as UTF-16, so that a copy of the name left
  // in the file is found in either form.
  EXPECT_EQ(raw.find("p.png"), std::string::npos);
  EXPECT_EQ(raw.find(Utf16Bytes("p.png")), std::string::npos);
  ExpectOneLineError(Run({"detach", wallet_, Id(), "--picture"}), "has no picture");
  ExpectOneLineError(Run({"extract", wallet_, Id(), "--sound", "--out", Path("x.wav")}), "has no sound");
  // A refused extraction must not leave an empty output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("x.wav")));
}

// Uses a second category that is protected, so this card needs the password where the fixture's
// card does not. The marker must be missing from the wallet file and yet come back in the
// extracted copy.
TEST_F(Media, ProtectedCardsKeepTheirPictureEncrypted) {
  const uint32_t bank = AddCategory("Bank", true);
  const uint32_t card = AddCard(bank, "Card", {}, "secret\n");
  const std::string marker = "PICTURE-BYTES-THAT-MUST-NOT-SHOW";
  // 4 + 32 + 4 = 40 bytes, a multiple of 4, so the extracted file can be compared with the input
  // as it is.
  const std::string pic = File("c.png", std::string("\x89PNG", 4) + marker + "!!!!");  // no padding
  ExpectOneLineError(Run({"attach", wallet_, std::to_string(card), "--picture", pic}), "password");
  ASSERT_EQ(RunPw({"attach", wallet_, std::to_string(card), "--picture", pic}, "secret\n").rc, 0);
  EXPECT_EQ(ReadFile(wallet_).find(marker), std::string::npos);
  CliResult x = RunPw({"extract", wallet_, std::to_string(card), "--picture", "--out", Path("out.png")}, "secret\n");
  ASSERT_EQ(x.rc, 0) << x.err;
  // The command succeeds but must say on standard error that the copy is unencrypted; the exit
  // status alone would not show a lost warning.
  EXPECT_NE(x.err.find("unencrypted"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("out.png")), ReadFile(pic));
}

TEST_F(Media, ExtractWritesOnlyANewFile) {
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--picture", File("p.png", kPng)}).rc, 0);
  // Compared at the very end, so one check covers the refused runs and the attempt through a link.
  const std::string before = ReadFile(wallet_);
  // The wallet and its journal by every spelling: a picture in the
  // journal's place would be taken for it and discarded by the next open.
  std::filesystem::create_directory(Path("sub"));
  // These reach the wallet or its journal by different text. The journal does not exist at this
  // point, so a check for an existing file would let its spellings through; the places the paths
  // lead to have to be compared. The folder "sub" is made above so that "sub/.." has something to
  // resolve.
  std::vector<std::string> spellings = {wallet_, wallet_ + "-journal", Path("./w.wal-journal"),
                                        Path("sub/../w.wal-journal"), Path("sub//../w.wal")};
  // A folder link, where the host makes one (not under Wine).
  std::error_code linked;
  std::filesystem::create_directory_symlink(dir_, Path("again"), linked);
  if (!linked) {
    spellings.push_back(Path("again/w.wal-journal"));
    spellings.push_back(Path("again/w.wal"));
  }
  for (const std::string& out : spellings) {
    ExpectOneLineError(Run({"extract", wallet_, Id(), "--picture", "--out", out}), "wallet");
    EXPECT_FALSE(std::filesystem::exists(wallet_ + "-journal")) << out;
  }
  const std::string other = File("other.txt", "keep me");
  ExpectOneLineError(Run({"extract", wallet_, Id(), "--picture", "--out", other}), "exists");
  EXPECT_EQ(ReadFile(other), "keep me");
  // A link is not followed, even one that leads nowhere yet.
  std::error_code ec;
  // std::filesystem::exists follows links, so it reports a link to a missing file as missing too.
  // Writing through the link would create target.png, which the check below rules out. Where links
  // cannot be made, ec is set and this part is skipped.
  std::filesystem::create_symlink(Path("target.png"), Path("link.png"), ec);
  if (!ec) {
    EXPECT_EQ(Run({"extract", wallet_, Id(), "--picture", "--out", Path("link.png")}).rc, 1);
    EXPECT_FALSE(std::filesystem::exists(Path("target.png")));
  }
  EXPECT_EQ(ReadFile(wallet_), before);
}

// The files the cases need are written while the table is built, and the wallet is compared once
// after the last refusal, so a failure there does not say which case changed it. Positions 0 and
// 11 are refused here, while 10 is accepted in a test above.
TEST_F(Media, BadArgumentsAndFilesAreRefusedWithTheCardUnchanged) {
  const std::string before = ReadFile(wallet_);
  const std::string png = File("p.png", kPng);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"attach", wallet_, Id(), "--picture", File("empty.png", "")}, "is empty"},
      {{"attach", wallet_, Id(), "--picture", Path("missing.png")}, "cannot open"},
      {{"attach", wallet_, Id(), "--picture", png, "--sound", png}, "either --picture or --sound"},
      {{"attach", wallet_, Id()}, "either --picture or --sound"},
      {{"attach", wallet_, Id(), "--picture", png, "--position", "11"}, "position"},
      {{"attach", wallet_, Id(), "--picture", png, "--position", "0"}, "position"},
      {{"attach", wallet_, Id(), "--picture", png, "--auto-play"}, "--auto-play goes with --sound"},
      {{"attach", wallet_, Id(), "--sound", png, "--position", "2"}, "--position goes with --picture"},
      {{"attach", wallet_, "99999", "--picture", png}, "card"},
      {{"extract", wallet_, Id(), "--picture"}, "--out"},
  };
  for (const Case& c : cases) ExpectOneLineError(Run(c.args), c.message);
  EXPECT_EQ(ReadFile(wallet_), before);
}

// ---- The same stored form through the card window's model ------------------

TEST_F(Media, WhatTheCliAttachesTheCardModelLoadsAndWhatTheModelStoresTheCliShows) {
  // Goes both ways: the command line attaches and the model loads, then the model changes the card
  // and the command line shows and extracts it.
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--picture", File("photo.JPG", kJpeg), "--position", "8"}).rc, 0);
  ASSERT_EQ(Run({"attach", wallet_, Id(), "--sound", File("bell.wav", Wave()), "--auto-play"}).rc, 0);
  {
    // The document has its own block and is closed before the command line opens the same file
    // again.
    sb::WalletDocument doc;
    ASSERT_EQ(doc.Open(std::filesystem::u8path(wallet_).u16string(), u"secret"), sb::OpenResult::Opened);
    sb::CardRecord rec;
    sb::SecureBytes data;
    uint32_t length = 0;
    ASSERT_EQ(doc.ReadCard(card_, &rec, &data, &length), 1);
    sb::CardModelState m;
    ASSERT_EQ(sb::LoadCardFrom(m, rec, data.data(), length), sb::CardLoadResult::Loaded);
    EXPECT_EQ(m.picture.position, 8);
    EXPECT_EQ(m.picture.imageType, sb::PICTURE_JPEG);
    EXPECT_EQ(m.picture.name, u"photo.JPG");
    // A padding zero may follow the 15 bytes, so the size is a lower bound and only the front is
    // compared. The ASSERT keeps begin() + 15 inside the data.
    ASSERT_GE(m.picture.data.size(), kJpeg.size());
    EXPECT_EQ(std::string(m.picture.data.begin(), m.picture.data.begin() + kJpeg.size()), kJpeg);
    EXPECT_EQ(m.sound.name, u"bell.wav");
    EXPECT_TRUE(m.sound.autoPlay);

    // The model changes them as the pages would and stores the card.
    m.picture.position = 10;
    m.sound.autoPlay = false;
    sb::CardRecord out;
    sb::SecureBytes items;
    uint32_t used = 0;
    // Turns the changed model back into a record and its item data, the two things SaveCard is
    // given below.
    ASSERT_EQ(sb::BuildStoredCard(m, &out, &items, &used), sb::StoreBuild::Store);
    out.modified = sb::SystemTime();
    ASSERT_NE(doc.SaveCard(out, items.data()), 0u);
    doc.Close();
  }
  // ShowJson asks for the same card id, so the save must have updated that card and not added
  // another.
  JsonValue card = ShowJson();
  EXPECT_EQ(card["picture"]["position"].u(), 10u);
  EXPECT_EQ(card["picture"]["type"].u(), 3u);
  EXPECT_EQ(card["picture"]["size"].u(), kJpeg.size() + 1);  // with the padding a JPEG keeps
  EXPECT_FALSE(card["sound"]["autoPlay"].b);
  const std::string back = Path("back.jpg");
  ASSERT_EQ(Run({"extract", wallet_, Id(), "--picture", "--out", back}).rc, 0);
  EXPECT_EQ(ReadFile(back), kJpeg + std::string(1, '\0'));
}

}  // namespace
}  // namespace sbtest
