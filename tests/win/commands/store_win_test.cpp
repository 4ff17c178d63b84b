// The clipboard, export and recovery-copy commands of the store on the real
// clipboard, files and message boxes, inside the test process.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "gtest/gtest.h"
#include "platform/device_paths.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/card_clipboard.h"
#include "store/custom_forms.h"
#include "store/export_text.h"
#include "store/file_io.h"
#include "store_win32/clipboard.h"
#include "store_win32/export.h"
#include "store_win32/recovery_copy.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/commands/commands_util.h"
#include "tests/win/harness/recording_launcher.h"
#include "ui/resources.h"

namespace sb {
namespace cmdtest {
namespace {

using apptest::BoxRecorder;

// Views the string's own storage as bytes, so the result has the machine's byte order and no
// terminator: u"ab" becomes 61 00 62 00. That is the form in which the tests look for text in raw
// file and clipboard data.
std::string Utf16Bytes(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// Restarts one byte after a hit, so overlapping matches count too: "aa" in "aaa" gives 2.
int Occurrences(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// A test starts with an unlocked wallet that has one open category, one protected category and one
// card in the protected one. The clipboard belongs to the whole session, so it is emptied both
// before and after, and no test sees what another left there.
class StoreCommands : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    EmptyTheClipboard();
    wallet_ = Path(L"cards.wal");
    ASSERT_TRUE(apptest::MakeWallet(wallet_, kPassword));
    ASSERT_EQ(Doc().Open(U(wallet_.c_str()), U(kPassword)), OpenResult::Opened);
    ASSERT_EQ(Doc().CheckPassword(U(kPassword)), 1);  // a wallet opens locked
    plain_ = Doc().AddCategory(u"Plain", kBankType, 0, 1);
    // The third argument is the protection flag and the last one the icon. Cards put into this
    // category are stored encrypted, unlike those in plain_.
    safe_ = Doc().AddCategory(u"Safe", kBankType, 1, 2);
    // The notes hold a line break, so comparing the data after a copy and paste also shows that CR
    // LF comes through unchanged.
    data_ = CardData({{503, u"Main bank"}, {507, u"4711"}, {ITEM_NOTES, u"n1\r\nn2"}});
    secret_ = AddCard(Doc(), safe_, kBankType, u"Savings", data_);
    ASSERT_NE(secret_, 0u);
  }
  void TearDown() override {
    // The dialog hook and the loaded custom forms outlive the fixture object, so both are reset
    // here before the next test runs.
    SetSaveFileDialogForTesting(nullptr);
    UnloadCustomForms();
    EmptyTheClipboard();
    ShellTest::TearDown();
  }
  WalletDocument& Doc() { return Ctx().wallet; }

  std::wstring wallet_;
  uint32_t plain_ = 0, safe_ = 0, secret_ = 0;
  std::vector<uint8_t> data_;
};

// ---- Clipboard --------------------------------------------------------------

TEST_F(StoreCommands, CopyPutsThePlainBlockTheTextAndThePrivacyFormats) {
  ASSERT_EQ(CopyCard(nullptr, Doc(), secret_), 1);
  EXPECT_EQ(ClipboardHasCard(), 1);

  CardRecord stored;
  Doc().GetCardRecord(secret_, &stored);
  EXPECT_EQ(stored.dataEncrypted, 1u) << "the card lies encrypted in the file";
  const std::string block = ClipboardBytes(CardClipboardFormat());
  // Clipboard memory can be larger than what was asked for, so the size is checked as a lower
  // bound. The exact length comes from the record's data length field on the next line, which must
  // give the plain size and not an encrypted one.
  ASSERT_GE(block.size(), kRecordSize + data_.size());
  EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(block.data()) + crd::kDataLength), data_.size());
  EXPECT_EQ(std::string(block.data() + kRecordSize, data_.size()),
            std::string(data_.begin(), data_.end()))
      << "the block carries the data decrypted";

  std::u16string expected;
  ASSERT_TRUE(CardClipboardText(Doc(), secret_, &expected));
  EXPECT_EQ(ClipboardText(), ToW(expected));
  EXPECT_NE(ClipboardText().find(L"Main bank"), std::wstring::npos);

  // Registering a format name that exists already returns the id it has, so this finds the same
  // formats that the copy used. Both the presence and the value count: a format that is there but
  // not zero fails.
  for (const wchar_t* name : {kExcludeFromMonitorFormat, kHistoryFormat, kCloudFormat}) {
    const std::string value = ClipboardBytes(RegisterClipboardFormatW(name));
    ASSERT_GE(value.size(), sizeof(DWORD)) << name;
    EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(value.data())), 0u);
  }
}

TEST_F(StoreCommands, CustomTypeCardCopiesWithoutTextAndPastesAsItIs) {
  const uint32_t custom = AddCard(Doc(), plain_, kCustomType, u"Loyalty", CardData({{2001, u"SHOP"}}));
  // The length is given because the literal holds zero bytes: three UTF-16 letters and a
  // terminator make 8 bytes. This older text lets the test tell a copy that empties the clipboard
  // first from one that merely adds its own format.
  PutClipboardBytes(CF_UNICODETEXT, std::string("o\0l\0d\0\0\0", 8));
  ASSERT_EQ(CopyCard(nullptr, Doc(), custom), 1);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "no text form, and the old text is gone";

  // The forms are not loaded: the card is stored all the same.
  PastedCard pasted;
  // The card was copied from the plain category and is pasted into the protected one. The target
  // comes from this argument and not from the category stored in the copied record.
  const uint32_t id = PasteCard(nullptr, Doc(), safe_, &pasted);
  ASSERT_NE(id, 0u);
  CardRecord r;
  EXPECT_EQ(ReadData(Doc(), id, &r), CardData({{2001, u"SHOP"}}));
  EXPECT_EQ(r.cardTypeKey, kCustomType);
  EXPECT_EQ(r.categoryId, safe_);
}

TEST_F(StoreCommands, PasteIntoProtectedCategoryStoresEncryptedAndEachPasteIsNew) {
  const uint32_t card = AddCard(Doc(), plain_, kBankType, u"Open", data_, 7);
  ASSERT_EQ(CopyCard(nullptr, Doc(), card), 1);
  PastedCard first, second;
  // Both pastes read the same clipboard block. Pasting does not use the block up, and the ids must
  // differ, so the second paste neither finds nor overwrites the first card.
  const uint32_t a = PasteCard(nullptr, Doc(), safe_, &first);
  const uint32_t b = PasteCard(nullptr, Doc(), safe_, &second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(first.name, u"Open");
  EXPECT_EQ(first.icon, 7u);

  for (uint32_t id : {a, b}) {
    CardRecord stored;
    ASSERT_EQ(Doc().GetCardRecord(id, &stored), 1);
    EXPECT_EQ(stored.dataEncrypted, 1u);
    EXPECT_EQ(stored.categoryId, safe_);
    EXPECT_EQ(ReadData(Doc(), id), data_);
  }
  // The first field's text starts 8 bytes into the card data, and the data follows the record,
  // hence the sum. Finding it at that place shows that two pastes into a protected category did
  // not encrypt the block on the clipboard.
  EXPECT_EQ(ClipboardBytes(CardClipboardFormat()).find(Utf16Bytes(u"Main bank")), kRecordSize + 8)
      << "the clipboard keeps plain data";
  // Only the plain card's own copy of the text lies readable in the file.
  Doc().Close();
  // Four cards carry this text by now: the fixture's, the plain one and the two pastes. Three of
  // them are in the protected category, so a count above 1 would mean that a protected card was
  // written in plain form.
  EXPECT_EQ(Occurrences(FileBytes(wallet_), Utf16Bytes(u"Main bank")), 1);
}

TEST_F(StoreCommands, BlocksOfWrongLengthAreRefusedAndChangeNothing) {
  SecureBytes good;
  ASSERT_EQ(EncodeClipboardBlock(Doc(), secret_, &good), 1);
  const std::string block(good.begin(), good.end());
  std::string longer = block;
  // The length field is set to the size of the whole block, although the record in front takes up
  // kRecordSize of those bytes. The claimed data therefore ends kRecordSize bytes past the block.
  PutU32(reinterpret_cast<uint8_t*>(&longer[0]) + crd::kDataLength,
         static_cast<uint32_t>(block.size()));  // runs past the end
  const std::string cases[] = {std::string(), block.substr(0, kRecordSize - 1), longer};

  // Closed first, so that both snapshots show the file of a closed wallet and can be compared byte
  // for byte.
  Doc().Close();
  const std::string before = FileBytes(wallet_);
  ASSERT_EQ(Doc().Open(U(wallet_.c_str()), U(kPassword)), OpenResult::Opened);
  // Unlocked again, so that a missing key cannot be the reason for the refusals below.
  ASSERT_EQ(Doc().CheckPassword(U(kPassword)), 1);
  for (const std::string& bad : cases) {
    ASSERT_TRUE(PutClipboardBytes(CardClipboardFormat(), bad));
    // Must be 1 even for the empty and the short block: this call answers whether the format is
    // present, and the contents are judged when pasting.
    ASSERT_EQ(ClipboardHasCard(), 1);
    PastedCard result;
    EXPECT_EQ(PasteCard(nullptr, Doc(), plain_, &result), 0u) << bad.size();
    EXPECT_EQ(result.status, PasteStatus::BadBlock) << bad.size();
  }
  Doc().Close();
  // The comparison covers opening, unlocking and closing as well as the three refused pastes; none
  // of them may leave a trace in the file.
  EXPECT_EQ(FileBytes(wallet_), before);
}

TEST_F(StoreCommands, CutRemovesTheCardOnlyWhenItReachedTheClipboard) {
  const uint32_t card = AddCard(Doc(), plain_, kBankType, u"Cut me", data_);
  // An id that is not in the wallet gives 0, the same result as a card that cannot be copied.
  EXPECT_EQ(CutCard(nullptr, Doc(), 0xEEEE), 0) << "no such card";
  ASSERT_EQ(CutCard(nullptr, Doc(), card), 1);
  CardRecord r;
  EXPECT_EQ(Doc().GetCardRecord(card, &r), 0);
  EXPECT_EQ(ClipboardHasCard(), 1);

  // A wallet opens locked, without its key: a protected card cannot be read,
  // so it cannot be copied, and it stays.
  Doc().Close();
  WalletDocument locked;
  ASSERT_EQ(locked.Open(U(wallet_.c_str()), U(kPassword)), OpenResult::Opened);
  ASSERT_FALSE(locked.HasKey());
  // The clipboard still holds the card cut above. The copy empties it before failing, which is why
  // the last check expects 0, and the card is not deleted because deletion follows a successful
  // copy.
  EXPECT_EQ(CutCard(nullptr, locked, secret_), 0);
  EXPECT_EQ(locked.GetCardRecord(secret_, &r), 1);
  EXPECT_EQ(ClipboardHasCard(), 0) << "a failed copy leaves the clipboard empty";
}

TEST_F(StoreCommands, ClearClipboardCardEmptiesOnlyACard) {
  PutClipboardBytes(CF_UNICODETEXT, std::string("h\0i\0\0\0", 6));
  ClearClipboardCard(nullptr);
  EXPECT_EQ(ClipboardText(), L"hi") << "someone else's text stays";

  // A real window serves as clipboard owner here, where the other tests pass null. It has no size
  // and is never shown.
  HWND owner = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(CopyCard(owner, Doc(), secret_), 1);
  ClearClipboardCard(owner);
  EXPECT_EQ(ClipboardHasCard(), 0);
  // The copy also placed a text form of the card, with its data in readable form. Clearing has to
  // take that away too, not just the card format.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  DestroyWindow(owner);
}

// ---- Export ------------------------------------------------------------------

TEST_F(StoreCommands, ExportWritesTheFileAndOffersToOpenIt) {
  // The chosen name ends in a dot with nothing behind it. The export completes it with the default
  // extension, so "out." becomes "out.txt", and that full path must also reach the launcher.
  const std::wstring chosen = Path(L"out.");
  SaveDialogAnswer::Reset(chosen);
  SetSaveFileDialogForTesting(&SaveDialogAnswer::Answer);
  uitest::RecordingLauncher launcher;
  // Answers the question about opening the file with Yes, so a launch is expected. The failure
  // test below answers No.
  BoxRecorder boxes(IDYES);
  ASSERT_EQ(ExportWallet(nullptr, Doc()), 1);
  EXPECT_EQ(SaveDialogAnswer::filter, ResString(IDS_TEXT_FILES) + std::wstring(L"|") +
                                          ResString(IDS_TEXT_PATTERN) + L"|");
  EXPECT_EQ(SaveDialogAnswer::defaultExtension, L"txt");
  EXPECT_TRUE(SaveDialogAnswer::flags & OFN_OVERWRITEPROMPT);

  const std::wstring path = chosen + L"txt";
  const std::string text = FileBytes(path);
  EXPECT_NE(text.find("[Savings]"), std::string::npos);
  EXPECT_NE(text.find("Main bank"), std::string::npos) << "protected cards appear decrypted";
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_NE(boxes.seen[0].find(ResString(IDS_ASK_OPEN_EXPORT)), std::wstring::npos);
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].first, L"Pword.exe");
  EXPECT_EQ(launcher.calls[0].second, path);
}

TEST_F(StoreCommands, ExportFailuresShowTheirMessageAndReturnZero) {
  SetSaveFileDialogForTesting(&SaveDialogAnswer::Answer);
  uitest::RecordingLauncher launcher;
  const std::wstring folder = Path(L"taken.txt");
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  struct Case {
    std::wstring answer;
    UINT message;  // 0: none
  } cases[] = {
      {L"", 0},                                     // cancelled
      {folder, IDS_ERR_EXPORT_REPLACE},             // a folder holds the name
      {Path(L"missing\\out.txt"), IDS_ERR_EXPORT_CREATE},
  };
  // The recorder is made anew for each case, so the count of boxes belongs to that case alone. A
  // cancelled dialog counts as 0 like the errors do, but shows no box.
  for (const Case& c : cases) {
    SaveDialogAnswer::Reset(c.answer);
    BoxRecorder boxes(IDNO);
    EXPECT_EQ(ExportWallet(nullptr, Doc()), 0);
    ASSERT_EQ(boxes.seen.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_NE(boxes.seen[0].find(ResString(c.message)), std::wstring::npos);
    }
  }
  EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(StoreCommands, ExportOfAWalletWithoutCategoriesSaysSoAndKeepsTheOldFile) {
  Doc().Close();
  ASSERT_TRUE(apptest::MakeWallet(wallet_, kPassword));
  // The new wallet is not unlocked afterwards; the missing categories are reported all the same.
  ASSERT_EQ(Doc().Open(U(wallet_.c_str()), U(kPassword)), OpenResult::Opened);
  const std::wstring target = Path(L"old.txt");
  // The target exists already with known contents. They must survive, so the check for categories
  // has to come before the file is replaced.
  ASSERT_TRUE(apptest::WriteBytesFile(target, "keep"));
  SaveDialogAnswer::Reset(target);
  SetSaveFileDialogForTesting(&SaveDialogAnswer::Answer);
  BoxRecorder boxes;
  EXPECT_EQ(ExportWallet(nullptr, Doc()), 0);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_NE(boxes.seen[0].find(ResString(IDS_EXPORT_NO_CATEGORIES)), std::wstring::npos);
  EXPECT_EQ(FileBytes(target), "keep");
}

TEST(ExportDates, TheDevicesDateFormatsReplaceTheBuiltInOnes) {
  SystemTime day;
  day.year = 2026;
  day.month = 12;
  day.dayOfWeek = 5;
  day.day = 18;
  EXPECT_EQ(FormatShortDate(day), u"12/18/2026") << "built in";
  // The locale is named outright, so the expected text does not depend on the language of the
  // machine running the test.
  const DateFormats german = DeviceDateFormats(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
  const std::u16string shortDate = FormatShortDate(day, german);
  const std::u16string longDate = FormatLongDate(day, german);
  EXPECT_EQ(shortDate, u"18.12.2026");
  // Just the month name is checked, as the rest of a long date may be laid out differently from
  // one system to another.
  EXPECT_NE(longDate.find(u"Dezember"), std::u16string::npos) << ToW(longDate);
}

// ---- Recovery copy ------------------------------------------------------------

TEST_F(StoreCommands, RecoveryCopyReportsWhatItKept) {
  Doc().Close();
  BoxRecorder boxes;
  ASSERT_EQ(RecoveryCopy(nullptr, wallet_.c_str()), 1);
  ASSERT_EQ(boxes.seen.size(), 1u);
  const std::wstring& box = boxes.seen[0];
  EXPECT_EQ(box.find(L"Safebinder Max\n"), 0u) << box;
  EXPECT_NE(box.find(L"Categories: 2"), std::wstring::npos) << box;
  EXPECT_NE(box.find(L"Cards: 1"), std::wstring::npos) << box;
  EXPECT_NE(box.find(L"Damaged places: 0"), std::wstring::npos) << box;

  // The copy named in the report (by its device path) is an ordinary wallet
  // with the same password.
  const size_t start = box.find(L":\n") + 2;
  ASSERT_NE(box.find(L".wal", start), std::wstring::npos) << box;
  // Cuts from the start of the path through the end of ".wal". If the extension is found 10
  // characters after start, the length is 10 + 4 = 14.
  const std::wstring shown = box.substr(start, box.find(L".wal", start) + 4 - start);
  const std::wstring copy = ResolveDevicePath(shown.c_str());
  // With no damaged places the copy must match the source byte for byte, not merely open.
  EXPECT_EQ(FileBytes(copy), FileBytes(wallet_));
  WalletDocument reopened;
  EXPECT_EQ(reopened.Open(U(copy.c_str()), U(kPassword)), OpenResult::Opened);
}

TEST_F(StoreCommands, RecoveryCopyOfAHeaderWithoutItsPasswordCheckSaysNoPasswordUnlocksIt) {
  Doc().Close();
  std::string b = FileBytes(wallet_);
  // Guards the two fills below, which write up to offset 832 of the string without a check of
  // their own.
  ASSERT_GT(b.size(), 844u);
  std::fill(b.begin() + 752, b.begin() + 760, 0);  // the salt
  std::fill(b.begin() + 816, b.begin() + 832, 0);  // the check
  {
    // The inner scope closes the file before the recovery opens it. Creating always empties the
    // file first, so the whole changed buffer is written back, not just the two ranges.
    std::unique_ptr<File> f = HostFileSystem().Open(U(wallet_.c_str()), OpenMode::kCreateAlways);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->WriteAt(0, b.data(), b.size()), static_cast<int64_t>(b.size()));
  }
  BoxRecorder boxes;
  ASSERT_EQ(RecoveryCopy(nullptr, wallet_.c_str()), 1);
  // The copy still succeeds: the usual report comes first and the notice about the password
  // follows in a box of its own.
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_NE(boxes.seen[0].find(L"Categories: 2"), std::wstring::npos) << boxes.seen[0];
  EXPECT_NE(boxes.seen[1].find(L"no password unlocks the copy"), std::wstring::npos) << boxes.seen[1];
}

// Files whose writes fail once the header is written (a full storage), or
// whose reads fail past the header (a card that cannot be read).
class FailingFiles : public FileSystem {
 public:
  explicit FailingFiles(bool failReads) : failReads_(failReads) {}
  std::unique_ptr<File> Open(const std::u16string& path, OpenMode mode) override {
    auto file = HostFileSystem().Open(path, mode);
    if (!file) return file;
    // The open mode tells the two sides apart. When reads are to fail, the files opened for shared
    // reading are faulty; when writes are to fail, the files opened in another mode are. The other
    // side keeps working in both cases.
    return std::make_unique<Failing>(std::move(file), failReads_ ? mode == OpenMode::kReadShared : mode != OpenMode::kReadShared, failReads_);
  }
  // Renaming, removing and looking up go to the real file system, so the test can see on disk
  // whether the unfinished copy was cleaned up.
  bool Rename(const std::u16string& from, const std::u16string& to) override { return HostFileSystem().Rename(from, to); }
  bool Remove(const std::u16string& path) override { return HostFileSystem().Remove(path); }
  bool Exists(const std::u16string& path) override { return HostFileSystem().Exists(path); }

 private:
  class Failing : public File {
   public:
    Failing(std::unique_ptr<File> f, bool faulty, bool reads) : f_(std::move(f)), faulty_(faulty), reads_(reads) {}
    int64_t ReadAt(uint64_t offset, void* buf, size_t size) override {
      // The offset where the call starts decides, so header reads pass and the failure comes
      // midway. A failed read gives -1, whereas a failed write below gives 0 bytes written, as a
      // full disk would.
      return faulty_ && reads_ && offset >= kHeaderSize ? -1 : f_->ReadAt(offset, buf, size);
    }
    int64_t WriteAt(uint64_t offset, const void* buf, size_t size) override {
      return faulty_ && !reads_ && offset >= kHeaderSize ? 0 : f_->WriteAt(offset, buf, size);
    }
    bool Truncate(uint64_t size) override { return f_->Truncate(size); }
    bool Flush() override { return f_->Flush(); }
    int64_t Size() override { return f_->Size(); }

   private:
    std::unique_ptr<File> f_;
    bool faulty_, reads_;
  };
  bool failReads_;
};

TEST_F(StoreCommands, RecoveryCopyThatFailsMidwaySaysWhyAndKeepsNoCopy) {
  Doc().Close();
  for (bool reads : {true, false}) {
    BoxRecorder boxes;
    FailingFiles files(reads);
    EXPECT_EQ(RecoveryCopy(nullptr, wallet_.c_str(), files), 0);
    ASSERT_EQ(boxes.seen.size(), 1u) << "a failure the user is told of";
    const std::wstring& box = boxes.seen[0];
    EXPECT_NE(box.find(reads ? L"could not be read" : L"could not be written"), std::wstring::npos) << box;
    EXPECT_NE(box.find(L"cards.wal"), std::wstring::npos) << box;
    // Nothing but the wallet itself is left in the folder.
    WIN32_FIND_DATAW fd;
    // The star after the extension also catches a copy with something added behind ".wal". The
    // wallet itself matches, hence the expected count of 1.
    HANDLE find = FindFirstFileW((dir_ + L"\\*.wal*").c_str(), &fd);
    int left = 0;
    if (find != INVALID_HANDLE_VALUE) {
      do ++left; while (FindNextFileW(find, &fd));
      FindClose(find);
    }
    EXPECT_EQ(left, 1);
  }
}

TEST_F(StoreCommands, RecoveryCopyReportShowsTheDevicePath) {
  Doc().Close();
  // The fixture's folder is the device root: its wallet lies at "\cards.wal".
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", dir_.c_str());
  BoxRecorder boxes;
  const int made = RecoveryCopy(nullptr, wallet_.c_str());
  // Removed before the first assertion, because a failing ASSERT leaves the function and the
  // variable would stay set for later tests in this process.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
  ASSERT_EQ(made, 1);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].find(dir_), std::wstring::npos) << "no host path: " << boxes.seen[0];
  EXPECT_NE(boxes.seen[0].find(L"\n\\cards"), std::wstring::npos) << boxes.seen[0];
}

TEST_F(StoreCommands, RecoveryCopyOfAMissingOrShortFileShowsNothing) {
  const std::wstring shortFile = Path(L"short.wal");
  ASSERT_TRUE(apptest::WriteBytesFile(shortFile, std::string(100, 'x')));
  BoxRecorder boxes;
  // A source that cannot be taken on at all gives 0 without a box. This differs from a copy that
  // fails midway, which gives 0 and tells the user.
  EXPECT_EQ(RecoveryCopy(nullptr, Path(L"none.wal").c_str()), 0);
  EXPECT_EQ(RecoveryCopy(nullptr, shortFile.c_str()), 0);
  EXPECT_TRUE(boxes.seen.empty());
}

}  // namespace
}  // namespace cmdtest
}  // namespace sb
