// The card's picture and sound in the card window under Wine: the viewer
// draws the picture at each anchor and tiled (read back as pixels), a
// picture that does not decode stays attached and stored, a new picture
// starts top right, the sound plays when the card opens and stops before
// another is chosen, and the pages' screens.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cards/card_commands.h"
#include "cards/card_host.h"
#include "cards/card_picture.h"
#include "cards/card_window.h"
#include "card_model/card_buffer.h"
#include "cards/page_ids.h"
#include "dialogs/file_picker_ids.h"
#include "gtest/gtest.h"
#include "platform/sound.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/field_buffer.h"
#include "tests/native/media/media_fixtures.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/resources.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using uitest::PumpFor;
using uitest::PumpUntil;

// Reads the whole fixture in binary, so no byte is translated. A file that can't be opened gives
// an empty vector and no failure here. LoadStored then takes it as "no picture", so the test fails
// later, at its own checks.
std::vector<uint8_t> Fixture(const char* name) {
  std::ifstream f(std::string(SB_MEDIA_FIXTURES) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Keeps each call as a string in call order, so a test can check order as well as content. Only
// the size of the sound is kept: 300 bytes played and then stopped reads "play 300", "stop".
struct SoundRecorder : SoundOutput {
  std::vector<std::string> calls;
  void Play(const uint8_t*, size_t size) override { calls.push_back("play " + std::to_string(size)); }
  void Stop() override { calls.push_back("stop"); }
};

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Compares the three channels on their own, at shifts 0, 8 and 16. A difference of 48 still passes
// and 49 does not. Red against white fails on green, 0 against 255. The ints are signed, so the
// subtraction can go below zero, which is why both directions are tested.
bool Near(COLORREF a, COLORREF b) {
  for (int s = 0; s < 24; s += 8) {
    int x = (a >> s) & 0xFF, y = (b >> s) & 0xFF;
    if (x - y > 48 || y - x > 48) return false;
  }
  return true;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

// Each test loads a card into the shared model with LoadStored, shows it with Open and then works
// on sheet_ and list_. Loading must come first, since the window shows what the model holds at
// that time.
class MediaPagesTest : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MediaPagesTestOwner";
    // The result is not checked: the class outlives the test that registered it, so a later test
    // in the same process fails to register it again and simply uses the one already there.
    RegisterClassW(&wc);
    owner_ = CreateWindowW(L"MediaPagesTestOwner", L"owner", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    Ctx().cards.host = CardWindowHost();
    // From here on sounds go to the recorder and not to the device. It is a member of the fixture,
    // so TearDown must take the pointer back before the fixture goes away.
    SetSoundOutputForTesting(&sound_);
    // The process id keeps test processes running side by side out of each other's folders. A
    // folder left behind under the same id is removed first.
    root_ = fs::temp_directory_path() / ("sb_media_pages_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "My Documents");
    // Makes device paths resolve below root_: what PutDeviceFile writes is found by the program as
    // a file in \My Documents.
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root_.wstring().c_str());
  }
  void TearDown() override {
    // The order matters. The window goes first because it shows the model, then the attachments
    // are emptied while the recorder is still in place, since emptying a playing sound calls Stop.
    // The base class comes last, as Ctx() is needed until then.
    DestroyCardWindow(Ctx().cards);
    EmptyPicture(Ctx().cards.model);
    EmptySound(Ctx().cards.model);
    SetSoundOutputForTesting(nullptr);
    if (owner_) DestroyWindow(owner_);
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
    std::error_code ec;
    // The error_code form does not throw, so a file that can't be deleted does not stop the base
    // class from cleaning up.
    fs::remove_all(root_, ec);
    ShellTest::TearDown();
  }

  // A stored card of type 504 with one value, and the picture or sound given.
  void LoadStored(const std::vector<uint8_t>& picture, uint16_t position, const std::vector<uint8_t>& sound = {},
                  bool autoPlay = false, int extraRows = 0, std::function<void(CardRecord&)> edit = nullptr,
                  const std::u16string& notes = u"") {
    CardRecord rec;
    rec.id = 0xB100;
    rec.categoryId = 0xB001;
    // Type 537 has 27 fields: enough rows not to fit the window.
    const uint32_t type = extraRows ? 537 : 504;
    rec.cardTypeKey = type;
    rec.cardTextColour = 0x000000;
    rec.cardBackColour = kWhite;
    rec.name[0] = u'H';
    std::vector<uint8_t> bytes(256 * 1024);
    FieldBuffer items;
    items.AttachForWriting(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Field keys follow the type key: type 504 gets its value at 505. With extraRows 26 the type
    // is 537, this line fills 538 and the loop fills 539 to 564, which makes all 27 fields.
    ASSERT_TRUE(items.AppendText(type + 1, u"x"));
    for (int i = 0; i < extraRows; ++i) ASSERT_TRUE(items.AppendText(type + 2 + i, u"y"));
    if (!notes.empty()) ASSERT_TRUE(items.AppendText(ITEM_NOTES, notes));
    // Runs after the field values were written with the original type, so an edit of cardTypeKey
    // does not move them. It runs before the attachments, so a position or sound flag set in it is
    // overwritten when a picture or sound is given.
    if (edit) edit(rec);
    // Without a picture the position argument is ignored and no picture item is written.
    if (!picture.empty()) {
      rec.picturePosition = position;
      // The name and format are the same whatever the bytes are. Tests that pass BMP, JPEG or junk
      // bytes therefore store them as a PNG called tiny.png, and decoding has to go by the
      // content.
      ASSERT_TRUE(items.AppendText(ITEM_PICTURE_NAME, u"tiny.png"));
      ASSERT_TRUE(items.AppendInteger(ITEM_PICTURE_FORMAT, PICTURE_PNG));
      ASSERT_TRUE(items.AppendBytes(ITEM_PICTURE, picture.data(), static_cast<uint32_t>(picture.size())));
    }
    if (!sound.empty()) {
      // Bit 1 goes with having a sound and bit 2 adds playing at opening, so the flags are 3 with
      // autoPlay and 1 without.
      rec.soundFlags = autoPlay ? 3 : 1;
      ASSERT_TRUE(items.AppendText(ITEM_SOUND_NAME, u"ring.wav"));
      ASSERT_TRUE(items.AppendBytes(ITEM_SOUND, sound.data(), static_cast<uint32_t>(sound.size())));
    }
    // A failed ASSERT in this helper leaves only the helper. The test that called it goes on, with
    // whatever the model holds by then.
    ASSERT_EQ(LoadCardFrom(Ctx().cards.model, rec, bytes.data(), items.length()), CardLoadResult::Loaded);
  }

  void Open() {
    // Showing the card does not wait for its page. The messages are pumped until the sheet has a
    // current page, and only then is the list looked up. list_ belongs to this opening: after
    // DestroyCardWindow it is stale until the next Open.
    ShowCardWindow(Ctx().cards, owner_, false);
    sheet_ = CardWindowHandle(Ctx().cards);
    ASSERT_NE(sheet_, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return PropSheet_GetCurrentPageHwnd(sheet_) != nullptr; }));
    list_ = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet_), IDC_CARD_LIST);
    PumpFor(100);
  }
  HWND ShowPage(int index) {
    // A property sheet creates a page the first time it is selected, so the handle is asked for
    // after the change and after its messages have run.
    PropSheet_SetCurSel(sheet_, nullptr, index);
    PumpFor(80);
    return PropSheet_GetCurrentPageHwnd(sheet_);
  }
  // A pixel of the viewer's list, by client position.
  COLORREF ListPixel(int x, int y) {
    // Forces a full repaint now, so the pixel shows the present state and not an earlier one. The
    // pixel is read from the screen, hence the conversion to screen coordinates below.
    RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(30);
    POINT p = {x, y};
    ClientToScreen(list_, &p);
    return uitest::DevicePixel(p.x, p.y);
  }
  // Runs the file picker that `open` starts and chooses the row named `name`.
  void ChooseInPicker(std::function<void()> open, const std::wstring& name) {
    // open() does not return until the picker is closed, as the dialog runs its own message loop.
    // The choice is therefore made from a timer, whose callback that loop dispatches.
    bool chosen = false;
    struct Ctx {
      const std::wstring* name;
      bool* chosen;
    } ctx{&name, &chosen};
    // A timer callback can't be a lambda with captures, so it reaches the locals through this
    // static pointer. It is valid only while open() runs.
    static Ctx* current;
    current = &ctx;
    // With no window the system picks the timer's id, so the returned value is the one KillTimer
    // needs.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
      if (!current || *current->chosen) return;
      HWND dlg = uitest::FindDialogByTemplate(IDD_FILE_PICKER);
      HWND list = dlg ? GetDlgItem(dlg, IDC_FILE_PICKER_LIST) : nullptr;
      // The dialog may not exist or may still be hidden at this tick. Nothing is marked as chosen
      // then, and the next tick tries again.
      if (!list || !IsWindowVisible(list)) return;
      for (int i = 0; i < ListView_GetItemCount(list); ++i) {
        wchar_t buf[MAX_PATH] = {};
        ListView_GetItemText(list, i, 0, buf, MAX_PATH);
        // If no row has the name, nothing is selected but OK is pressed all the same, so the
        // picker closes and the caller's own checks show the miss.
        if (*current->name == buf) ListView_SetItemState(list, i, LVIS_SELECTED, LVIS_SELECTED);
      }
      *current->chosen = true;
      // Posted and not sent, so the callback returns before the dialog handles OK and closes.
      PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    open();
    KillTimer(nullptr, timer);
    current = nullptr;
    EXPECT_TRUE(chosen) << "the picker never showed";
  }
  void PutDeviceFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream f((root_ / "My Documents" / name).string(), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Saves the whole device screen, not just the card window, after giving pending painting 300 ms
  // to finish.
  void SaveShot(const std::wstring& dir, const wchar_t* file) {
    PumpFor(300);
    EXPECT_TRUE(uitest::SaveDeviceScreenPng(dir + L"\\" + file)) << file;
  }

  SoundRecorder sound_;
  fs::path root_;
  HWND owner_ = nullptr;
  HWND sheet_ = nullptr;
  HWND list_ = nullptr;
};

TEST_F(MediaPagesTest, TheViewerDrawsThePictureAtEachAnchor) {
  const std::vector<uint8_t> png = Fixture("tiny.png");  // 12 x 8: red left half, blue right
  // Positions count left to right and top to bottom: 1 to 3 are the top, 4 to 6 the middle and 7
  // to 9 the bottom.
  for (int position = 1; position <= 9; ++position) {
    LoadStored(png, static_cast<uint16_t>(position));
    Open();
    RECT c;
    GetClientRect(list_, &c);
    const int W = c.right, H = c.bottom;
    // The remainder picks the column and the range below picks the row. Position 6 in a client
    // area of 200 x 100 gives x = 200 - 12 = 188 and y = (100 - 8) / 2 = 46.
    const int x = position % 3 == 1 ? 0 : position % 3 == 2 ? (W - 12) / 2 : W - 12;
    const int y = position <= 3 ? 0 : position <= 6 ? (H - 8) / 2 : H - 8;
    // The name row's text starts 4 pixels in: the picture's left column is clear of it.
    EXPECT_TRUE(Near(ListPixel(x, y + 1), kRed)) << "position " << position << std::hex << " "
                                                   << ListPixel(x, y + 1);
    // Top left shares its corner with the name's first letter: its top line is clear.
    const int by = position == 1 ? y : y + 6;
    // x + 11 is the last of the 12 columns. With red found in the first column, this shows that
    // the full width is drawn and the picture is not mirrored or shifted.
    EXPECT_TRUE(Near(ListPixel(x + 11, by), kBlue)) << "position " << position;
    // Just outside the picture: the card's background.
    const int ox = x == 0 ? x + 13 : x - 2;
    // The probe is at x + 13 for pictures at the left edge, since x - 2 would lie outside the
    // list. The top three positions are left out because the name row shares those lines.
    if (position > 3) EXPECT_TRUE(Near(ListPixel(ox, y + 6), kWhite)) << "position " << position;
    DestroyCardWindow(Ctx().cards);
  }
}

// The picture is decoded beside the card window's opening: each opening shows
// its own card's picture, also after a card closed before its first paint
// and when the open window takes the next card.
TEST_F(MediaPagesTest, EachOpeningShowsItsOwnCardsPicture) {
  const std::vector<uint8_t> png = Fixture("tiny.png");  // 12 x 8
  const std::vector<uint8_t> bmp = sbtest::HalvesBmp(30, 20);
  int w = 0, h = 0;
  LoadStored(png, 1);
  // No messages are pumped between showing and destroying, so this window closes before it could
  // paint. The two pictures differ in size, which tells whose bitmap a later opening holds.
  ShowCardWindow(Ctx().cards, owner_, false);
  DestroyCardWindow(Ctx().cards);
  LoadStored(bmp, 1);
  Open();
  ASSERT_TRUE(PictureBitmap(Ctx().cards, &w, &h));
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  LoadStored(png, 1);
  // The window is still open and takes the new card, so Open() is not used: list_ remains the
  // handle of the same list and is read again below.
  ShowCardWindow(Ctx().cards, owner_, false);
  PumpFor(100);
  ASSERT_TRUE(PictureBitmap(Ctx().cards, &w, &h));
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 8);
  EXPECT_TRUE(Near(ListPixel(0, 1), kRed));
}

TEST_F(MediaPagesTest, ATiledPictureRepeatsAndSlicesScrollWithTheRows) {
  LoadStored(Fixture("tiny.png"), 10);
  Open();
  RECT c;
  GetClientRect(list_, &c);
  EXPECT_TRUE(Near(ListPixel(0, 100), kRed));
  EXPECT_TRUE(Near(ListPixel(12 * 9, 100), kRed));
  EXPECT_TRUE(Near(ListPixel(12 * 9 + 11, 100 + 1), kBlue));
  DestroyCardWindow(Ctx().cards);
  // Rows that do not fit: the picture is drawn row by row, top right at the content's top.
  LoadStored(Fixture("tiny.png"), 3, {}, false, 26);
  Open();
  ASSERT_GT(ListView_GetItemCount(list_), 20);
  // Read again for the new window: with more rows than fit, a vertical scroll bar can take part of
  // the width, and the right edge moves with it.
  GetClientRect(list_, &c);
  EXPECT_TRUE(Near(ListPixel(c.right - 12, 1), kRed));
  EXPECT_TRUE(Near(ListPixel(c.right - 1, 6), kBlue));
  // Scrolled down, the picture went up with the rows.
  ListView_Scroll(list_, 0, 100);
  PumpFor(50);
  // The scroll is much larger than the picture's 8 lines, so the point that was blue now shows
  // plain background. Scrolling back must bring the blue back, which shows the slices are redrawn.
  EXPECT_TRUE(Near(ListPixel(c.right - 1, 6), kWhite));
  ListView_Scroll(list_, 0, -100);
  PumpFor(50);
  EXPECT_TRUE(Near(ListPixel(c.right - 1, 6), kBlue));
}

// Works on its own copy, so the caller's fixture stays intact. There is no bounds check: at plus
// the number of new bytes must lie within b.
std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t v : bytes) b[at++] = v;
  return b;
}

// Finds the baseline frame header, marker FF C0, starting after the two bytes that open every
// JPEG. The limit of i + 9 makes sure the height and width at i + 5 to i + 8 exist. A hit is at
// least 2, so 0 can mean "not found"; other frame types are not looked for.
size_t JpegFrameAt(const std::vector<uint8_t>& b) {
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) return i;
  return 0;
}

TEST_F(MediaPagesTest, PicturesThatDoNotDecodeStayAttachedAndStoredAndDrawNothing) {
  const std::string junkText = "this is no picture at all";
  const std::vector<uint8_t> jpeg = Fixture("tiny.jpg"), png = Fixture("tiny.png"), gif = Fixture("tiny.gif");
  const size_t sof = JpegFrameAt(jpeg);
  ASSERT_NE(sof, 0u);
  // The patches hit the size fields. A JPEG frame has height at +5 and width at +7, and 0x9C40 is
  // 40000. A PNG has both from byte 16, and 0x000186A0 is 100000. Byte 22 of a BMP is the low byte
  // of its height, set here to 64.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"junk", std::vector<uint8_t>(junkText.begin(), junkText.end())},
      // 40000 x 40000 brings the system decoders down if they see it.
      {"jpeg claiming 40000 x 40000", Patched(jpeg, sof + 5, {0x9C, 0x40, 0x9C, 0x40})},
      {"png claiming 100000 x 100000", Patched(png, 16, {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0})},
      {"gif cut short", std::vector<uint8_t>(gif.begin(), gif.begin() + gif.size() / 2)},
      {"bmp claiming more rows than it has", Patched(Fixture("tiny.bmp"), 22, {0x40})},
  };
  for (const Case& c : cases) {
    LoadStored(c.bytes, 5);
    Open();
    RECT r;
    GetClientRect(list_, &r);
    // Position 5 is the centre, so a picture drawn from these bytes would cover this pixel.
    EXPECT_TRUE(Near(ListPixel(r.right / 2, r.bottom / 2), kWhite)) << c.what;  // nothing drawn
    HWND page = ShowPage(kPicturePage);
    EXPECT_EQ(uitest::ControlText(page, IDC_PICTURE_NAME), L"tiny.png") << c.what;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PICTURE_REMOVE))) << c.what;
    CardRecord rec;
    SecureBytes data;
    uint32_t length = 0;
    // Builds the record and items as they would be stored, to show that a failed decode changes
    // neither the position nor the bytes.
    ASSERT_EQ(BuildStoredCard(Ctx().cards.model, &rec, &data, &length, true), StoreBuild::Store) << c.what;
    EXPECT_EQ(rec.picturePosition, 5) << c.what;
    FieldBuffer items;
    items.AttachForReading(data.data(), length);
    const uint8_t* value = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(items.Find(ITEM_PICTURE, &value, &size)) << c.what;
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), value)) << c.what;
    DestroyCardWindow(Ctx().cards);
  }
}

TEST_F(MediaPagesTest, ALyingWaveIsKeptButNeverPlayed) {
  std::vector<uint8_t> wav = Fixture("tiny.wav");
  // In a wave whose 16-byte format chunk comes directly before the data, the data size is at byte
  // 40, low byte first: 0x10000000.
  wav = Patched(wav, 40, {0, 0, 0, 0x10});  // the data chunk claims 256 MiB
  // Auto play is on, so opening the card would play the sound if the size were accepted. The Play
  // button is then tried as a second way in.
  LoadStored({}, 0, wav, true);
  Open();
  EXPECT_TRUE(sound_.calls.empty());
  HWND page = ShowPage(kSoundPage);
  SendMessageW(page, WM_COMMAND, IDC_SOUND_PLAY, 0);
  EXPECT_TRUE(sound_.calls.empty());
  // The model's buffer may be larger than the file, so only the file's length is compared. This
  // check must come first, or the comparison could read past the end.
  ASSERT_GE(Ctx().cards.model.sound.data.size(), wav.size());
  EXPECT_TRUE(std::equal(wav.begin(), wav.end(), Ctx().cards.model.sound.data.begin()));
}

TEST_F(MediaPagesTest, ANewPictureStartsTopRightAndRemoveEmptiesIt) {
  PutDeviceFile("passport.png", Fixture("tiny.png"));
  LoadStored({}, 0);
  Open();
  HWND page = ShowPage(kPicturePage);
  EXPECT_EQ(uitest::ControlText(page, IDC_PICTURE_NAME), ResString(IDS_NO_PICTURE));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PICTURE_TILE)));
  // The SendMessageW call returns only when the picker has closed, so the model and the page can
  // be checked right after it.
  ChooseInPicker([&] { SendMessageW(page, WM_COMMAND, IDC_PICTURE_CHOOSE, 0); }, L"passport.png");
  EXPECT_EQ(Ctx().cards.model.picture.position, 3);
  EXPECT_EQ(Ctx().cards.model.picture.imageType, PICTURE_PNG);
  EXPECT_EQ(Ctx().cards.model.picture.name, u"passport.png");
  EXPECT_EQ(uitest::ControlText(page, IDC_PICTURE_NAME), L"passport.png");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PICTURE_TILE)));
  // The high word of wParam is 0, which is BN_CLICKED, so this is what a real click sends. Tiling
  // is stored as position 10, after the nine anchors.
  SendMessageW(page, WM_COMMAND, IDC_PICTURE_TILE, 0);
  EXPECT_EQ(Ctx().cards.model.picture.position, 10);
  SendMessageW(page, WM_COMMAND, IDC_PICTURE_REMOVE, 0);
  EXPECT_FALSE(Ctx().cards.model.picture.Present());
  EXPECT_EQ(uitest::ControlText(page, IDC_PICTURE_NAME), ResString(IDS_NO_PICTURE));
}

// A small file can claim 400 MB of pixels: it is kept (it is the user's),
// not decoded, and the page says why no picture shows.
TEST_F(MediaPagesTest, APictureOverThePixelBudgetStaysAttachedAndThePageSaysWhy) {
  PutDeviceFile("huge.bmp", sbtest::Rle8Bmp(10000, 10000));
  LoadStored({}, 0);
  Open();
  HWND page = ShowPage(kPicturePage);
  // Static because the timer callback can't capture. It is cleared in case the test is run again
  // in the same process.
  static std::wstring said;
  said.clear();
  // A second timer beside the picker's own: the message comes up while the choose command is still
  // running, so it must be read and closed from a callback or the test would hang.
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
    if (HWND box = uitest::FindDialogByText(ResString(IDS_PICTURE_OVER_BUDGET))) {
      said = uitest::DialogStaticTexts(box);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  });
  ChooseInPicker([&] { SendMessageW(page, WM_COMMAND, IDC_PICTURE_CHOOSE, 0); }, L"huge.bmp");
  KillTimer(nullptr, timer);
  EXPECT_NE(said.find(ResString(IDS_PICTURE_OVER_BUDGET)), std::wstring::npos) << said;
  EXPECT_TRUE(Ctx().cards.model.picture.Present());
  EXPECT_EQ(uitest::ControlText(page, IDC_PICTURE_NAME), L"huge.bmp");
  EXPECT_EQ(PictureBitmap(Ctx().cards), nullptr);
}

TEST_F(MediaPagesTest, TheSoundPlaysWhenTheCardOpensAndStopsBeforeAnotherIsChosen) {
  const std::vector<uint8_t> wav = Fixture("tiny.wav");
  PutDeviceFile("chimes.wav", wav);
  LoadStored({}, 0, wav, true);
  Open();
  ASSERT_FALSE(sound_.calls.empty());
  EXPECT_EQ(sound_.calls[0], "play " + std::to_string(wav.size()));
  HWND page = ShowPage(kSoundPage);
  EXPECT_TRUE(IsDlgButtonChecked(page, IDC_SOUND_AUTO_PLAY));
  // Drops the play from the opening, so the indexes below count from the button press.
  sound_.calls.clear();
  SendMessageW(page, WM_COMMAND, IDC_SOUND_PLAY, 0);
  ChooseInPicker([&] { SendMessageW(page, WM_COMMAND, IDC_SOUND_CHOOSE, 0); }, L"chimes.wav");
  // At least two, as more calls may follow. What counts is that the first is the play and the
  // second the stop.
  ASSERT_GE(sound_.calls.size(), 2u);
  EXPECT_EQ(sound_.calls[0], "play " + std::to_string(wav.size()));
  EXPECT_EQ(sound_.calls[1], "stop");
  EXPECT_EQ(Ctx().cards.model.sound.name, u"chimes.wav");
  // The card was loaded with auto play on, so this shows that choosing another sound turns it off
  // in the model, and the next line shows the same for the page.
  EXPECT_FALSE(Ctx().cards.model.sound.autoPlay);
  EXPECT_FALSE(IsDlgButtonChecked(page, IDC_SOUND_AUTO_PLAY));
  // Storing the card empties the attachment: a sound still playing stops first.
  SendMessageW(page, WM_COMMAND, IDC_SOUND_PLAY, 0);
  sound_.calls.clear();
  CardRecord rec;
  SecureBytes data;
  uint32_t length = 0;
  ASSERT_EQ(BuildStoredCard(Ctx().cards.model, &rec, &data, &length), StoreBuild::Store);
  EXPECT_FALSE(Ctx().cards.model.sound.Present());
  EXPECT_EQ(sound_.calls, std::vector<std::string>{"stop"});
  // Loads straight into the model, without the picker or the page. Leaving the sound page and
  // coming back activates it again before Remove is pressed.
  LoadSoundFile(Ctx().cards, L"\\My Documents\\chimes.wav");
  ShowPage(kFieldsPage);
  page = ShowPage(kSoundPage);
  SendMessageW(page, WM_COMMAND, IDC_SOUND_REMOVE, 0);
  EXPECT_FALSE(Ctx().cards.model.sound.Present());
  EXPECT_EQ(uitest::ControlText(page, IDC_SOUND_NAME), ResString(IDS_NO_SOUND));
}

// ---- Notes and display pages ------------------------------------------------

int NotesFontHeight(HWND page) {
  HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(page, IDC_NOTES_TEXT, WM_GETFONT, 0, 0));
  LOGFONTW lf = {};
  GetObjectW(font, sizeof(lf), &lf);
  return lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
}

TEST_F(MediaPagesTest, ANotesSizeFromTheMenuIsKeptUnderChoiceFiveAndResetUnderTheOthers) {
  struct Case {
    uint16_t choice;
    uint16_t keptInUse;  // what the card stores after size 3 was chosen from the menu
  } cases[] = {{5, 3}, {2, 3}};
  // Choice 5 starts from the stored size 1, while choice 2 starts at 2 and ignores the stored
  // size. The menu then sets 3 for both. With 3 stored, the next opening gives 3 under choice 5
  // but 2 under choice 2.
  for (const Case& c : cases) {
    LoadStored({}, 0, {}, false, 0, [&](CardRecord& r) {
      r.notesSizeSetting = c.choice;
      r.notesSize = 1;
    });
    Open();
    HWND page = ShowPage(kNotesPage);
    const int before = NotesFontHeight(page);
    EXPECT_EQ(Ctx().cards.model.buffer.notesSizeInUse, c.choice == 5 ? 1 : c.choice);
    SendMessageW(page, WM_COMMAND, CMD_NOTES_SIZE_FIRST + 3, 0);
    EXPECT_EQ(Ctx().cards.model.buffer.notesSizeInUse, c.keptInUse);
    // 3 is larger than either starting size, so the font must grow in both cases.
    EXPECT_GT(NotesFontHeight(page), before) << "choice " << c.choice;
    // The menu changes only the size in use. The choice must stay, since it decides what the next
    // opening does with the stored size.
    EXPECT_EQ(Ctx().cards.model.buffer.notesSizeChoice, c.choice);
    CardRecord rec;
    SecureBytes data;
    uint32_t length = 0;
    ASSERT_NE(BuildStoredCard(Ctx().cards.model, &rec, &data, &length, true), StoreBuild::Failed);
    EXPECT_EQ(rec.notesSize, 3);
    DestroyCardWindow(Ctx().cards);
    // The next opening of that stored card: choice 5 keeps 3, the others go back to the choice.
    LoadStored({}, 0, {}, false, 0, [&](CardRecord& r) {
      r.notesSizeSetting = c.choice;
      r.notesSize = 3;
    });
    Open();
    ShowPage(kNotesPage);
    EXPECT_EQ(Ctx().cards.model.buffer.notesSizeInUse, c.choice == 5 ? 3 : c.choice) << "choice " << c.choice;
    DestroyCardWindow(Ctx().cards);
  }
}

TEST_F(MediaPagesTest, NotesLoadOnceAndEmptiedNotesAreStoredAsAbsent) {
  LoadStored({}, 0, {}, false, 0, nullptr, u"gate code 1234");
  Open();
  HWND page = ShowPage(kNotesPage);
  HWND text = GetDlgItem(page, IDC_NOTES_TEXT);
  EXPECT_TRUE(IsWindowVisible(text));
  EXPECT_EQ(uitest::TextOf(text), L"gate code 1234");
  DWORD start = 0, end = 0;
  SendMessageW(text, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // "gate code 1234" has 14 characters, so a selection starting at 14 is a caret after the last
  // one.
  EXPECT_EQ(start, 14u);  // the caret at the end
  SetWindowTextW(text, L"");
  ShowPage(kFieldsPage);
  ShowPage(kNotesPage);
  EXPECT_EQ(uitest::TextOf(text), L"");  // not loaded again in this opening
  // Applying the sheet has the pages hand over their edits. Only after that does the model know
  // the notes are gone.
  PropSheet_Apply(sheet_);
  PumpFor(50);
  EXPECT_FALSE(Ctx().cards.model.hasNotes);
  CardRecord rec;
  SecureBytes data;
  uint32_t length = 0;
  ASSERT_NE(BuildStoredCard(Ctx().cards.model, &rec, &data, &length, true), StoreBuild::Failed);
  FieldBuffer items;
  items.AttachForReading(data.data(), length);
  EXPECT_EQ(items.TextOf(ITEM_NOTES), u"");
  const uint8_t* v = nullptr;
  uint32_t n = 0;
  // TextOf gives an empty string for an absent item as well as an empty one, so Find is needed to
  // show that no item was written.
  EXPECT_FALSE(items.Find(ITEM_NOTES, &v, &n));
}

TEST_F(MediaPagesTest, TheHiddenValuesListIsEmptyAndDisabledWithoutHiddenFields) {
  LoadStored({}, 0);  // type 504: no hidden fields
  Open();
  HWND page = ShowPage(kDisplayPage);
  EXPECT_EQ(SendDlgItemMessageW(page, IDC_DISPLAY_HIDDEN_MODE, CB_GETCOUNT, 0, 0), 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_DISPLAY_HIDDEN_MODE)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_DISPLAY_HIDDEN_LABEL)));
  EXPECT_EQ(SendDlgItemMessageW(page, IDC_DISPLAY_LAYOUT, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendDlgItemMessageW(page, IDC_DISPLAY_NOTES_SIZE, CB_GETCOUNT, 0, 0), 6);
  DestroyCardWindow(Ctx().cards);
  LoadStored({}, 0, {}, false, 0, [](CardRecord& r) {
    // LoadStored wrote the value under 504 + 1 = 505 before this edit ran, and 505 is also a field
    // of type 500, so the value still belongs to the card.
    r.cardTypeKey = 500;  // has hidden fields; its field 505 gets the value
    r.hiddenMode = 2;
  });
  Open();
  page = ShowPage(kDisplayPage);
  EXPECT_EQ(SendDlgItemMessageW(page, IDC_DISPLAY_HIDDEN_MODE, CB_GETCOUNT, 0, 0), 3);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DISPLAY_HIDDEN_MODE)));
  // The list index equals the stored mode, so mode 2 selects the third entry.
  EXPECT_EQ(SendDlgItemMessageW(page, IDC_DISPLAY_HIDDEN_MODE, CB_GETCURSEL, 0, 0), 2);
  // A confirmed choice is stored at once.
  SendDlgItemMessageW(page, IDC_DISPLAY_LAYOUT, CB_SETCURSEL, 2, 0);
  // CB_SETCURSEL sends no notification to the parent, so the one a user's choice would cause is
  // sent by hand, with the control's handle in lParam.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_DISPLAY_LAYOUT, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_DISPLAY_LAYOUT)));
  EXPECT_EQ(Ctx().cards.model.buffer.layoutStyle, 2);
  // The viewer shows the new layout when its page is active again: labels on rows of their own.
  HWND fields = ShowPage(kFieldsPage);
  HWND list = GetDlgItem(fields, IDC_CARD_LIST);
  // A label on a row of its own is recognised by the item parameter 0x40000000. One such row is
  // enough.
  bool labelRow = false;
  for (int i = 0; i < ListView_GetItemCount(list); ++i) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    ListView_GetItem(list, &item);
    labelRow = labelRow || item.lParam == 0x40000000;
  }
  EXPECT_TRUE(labelRow);
}

TEST_F(MediaPagesTest, ACancelledColourChooserKeepsTheColour) {
  LoadStored({}, 0, {}, false, 0, [](CardRecord& r) { r.cardBackColour = 0x123456; });
  Open();
  HWND page = ShowPage(kDisplayPage);
  // Both lambdas are passed without captures, so the page and the flag are static and set afresh
  // before the timer starts.
  static bool seen;
  static HWND owner;
  seen = false;
  owner = page;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
    // Finds the chooser by its owner: a visible dialog whose owner has the same top-level window
    // as the page. A window without an owner is passed over.
    HWND box = uitest::FindThreadWindow([](HWND w) {
      return IsWindowVisible(w) && uitest::IsDialogWindow(w) && GetWindow(w, GW_OWNER) != nullptr &&
             GetAncestor(GetWindow(w, GW_OWNER), GA_ROOT) == GetAncestor(owner, GA_ROOT);
    });
    // The timer may tick again before the posted cancel is handled. seen keeps it from posting a
    // second one.
    if (!box || seen) return;
    seen = true;
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  });
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_DISPLAY_CARD_BACK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_DISPLAY_CARD_BACK)));
  KillTimer(nullptr, timer);
  EXPECT_TRUE(seen) << "the colour chooser never showed";
  EXPECT_EQ(Ctx().cards.model.buffer.cardBackColour, 0x123456u);
}

// With SB_MEDIA_SCREENSHOTS set to a folder, saves the picture page, the
// viewer with the photo centred and tiled, and the sound page.
TEST_F(MediaPagesTest, Screenshots) {
  wchar_t dir[MAX_PATH];
  if (!GetEnvironmentVariableW(L"SB_MEDIA_SCREENSHOTS", dir, MAX_PATH)) GTEST_SKIP() << "no folder given";
  const std::vector<uint8_t> photo = Fixture("photo.jpg");
  LoadStored(photo, 5, Fixture("tiny.wav"));
  // LoadStored names every picture tiny.png and marks it PNG, so name and type are set to fit the
  // photo before the window opens and the page shows them.
  Ctx().cards.model.picture.name = u"passport.jpg";
  Ctx().cards.model.picture.imageType = PICTURE_JPEG;
  Open();
  SaveShot(dir, L"viewer_picture_centre.png");
  ShowPage(kPicturePage);
  SaveShot(dir, L"picture_page.png");
  ShowPage(kSoundPage);
  SaveShot(dir, L"sound_page.png");
  ShowPage(kDisplayPage);
  SaveShot(dir, L"display_page.png");
  DestroyCardWindow(Ctx().cards);
  const std::u16string notes = u"Passport renewed in March.\r\nKeep the old one: it holds the visa.\r\nOffice hours 9-17.";
  LoadStored({}, 0, {}, false, 0, [](CardRecord& r) {
    r.notesSizeSetting = 1;
    r.notesBackColour = 0xE0FFFF;
    r.notesTextColour = 0x800000;
  }, notes);
  Open();
  HWND notesPage = ShowPage(kNotesPage);
  SaveShot(dir, L"notes_page_100.png");
  // Chooses size 3 from the menu, as in the notes size test, so the two shots show the same notes
  // at size 1 and size 3.
  SendMessageW(notesPage, WM_COMMAND, CMD_NOTES_SIZE_FIRST + 3, 0);
  SaveShot(dir, L"notes_page_200.png");
  DestroyCardWindow(Ctx().cards);
  LoadStored(photo, 10);
  Open();
  SaveShot(dir, L"viewer_picture_tiled.png");
}

}  // namespace
}  // namespace sb
