// The wallet document on real files (host file system, temporary folder) and
// on the in-memory file system where faults are needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/bytes.h"
#include "store/field_buffer.h"
#include "store/md5.h"
#include "store/wallet_document.h"
#include "tests/native/store/mem_fs.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

sb::SystemTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  sb::SystemTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  return t;
}

// Reads a little-endian number and needs four bytes from off on, which the caller must ensure. The
// top byte is cast before its shift because a value of 0x80 or more, shifted by 24 as an int,
// would run into the sign bit.
uint32_t Le32(const Bytes& b, size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

// Keeps the states in the order they were told, true for locked. The document is given its
// address, so the tests declare the recorder before the document: locals end in reverse order and
// the listener is then still alive while the document goes.
class Recorder : public sb::LockStateListener {
 public:
  void OnLockState(bool locked) override { events.push_back(locked); }
  std::vector<bool> events;
};

// Card data as the shell builds it: field texts, then notes.
Bytes CardItems(uint32_t typeKey, const std::vector<std::u16string>& values, const std::u16string& notes = u"") {
  // The key of value i is typeKey + 1 + i, so three values under 502 get the keys 503, 504 and
  // 505. The notes item follows even when its text is empty. The work area is cut to the length
  // written, because callers use the size as the card's dataLength.
  Bytes area(4096);
  sb::FieldBuffer fb;
  fb.AttachForWriting(area.data(), static_cast<uint32_t>(area.size()));
  for (size_t i = 0; i < values.size(); ++i) fb.AppendText(typeKey + 1 + static_cast<uint32_t>(i), values[i]);
  fb.AppendText(sb::ITEM_NOTES, notes);
  area.resize(fb.length());
  return area;
}

// Each test gets its own clock, memory file system and folder, so no state passes between tests
// except the installed clock, which TearDown takes out. The file system belongs to the fixture and
// not to a document, so a wallet outlives the document that wrote it and can be opened again.
class StoreDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    sb::SetClockForTesting(&clock_);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A random part keeps two runs of the suite (two builds, two checkouts) apart.
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           (std::string("sbstore_") + info->name() + "_" + std::to_string(rd()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = u"wallet.wal";
  }
  void TearDown() override {
    sb::SetClockForTesting(nullptr);
    // With the error_code form a folder that cannot be removed, for instance because a file in it
    // is still open on Windows, does not throw from the clean-up.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Tests run on the in-memory file system, where the bytes can be looked at
  // while the wallet is open; UseHost() puts them on real files (which, on
  // Windows, cannot be read while the document holds them).
  void UseHost() {
    // Has to come before the first use of Fs() or path_ in a test. A wallet made before the switch
    // would stay in the memory file system, and the new path would name a file that does not
    // exist.
    host_ = true;
    path_ = (dir_ / "wallet.wal").u16string();
  }
  sb::FileSystem& Fs() { return host_ ? sb::HostFileSystem() : static_cast<sb::FileSystem&>(mem_); }
  // A missing file and an empty one both give no bytes, so a test that cares about the difference
  // asks Exists. On the host the document must be closed first, or the stream may fail to open and
  // look like an empty file.
  Bytes FileBytes() {
    if (!host_) return mem_.Exists(path_) ? mem_.Bytes(path_) : Bytes();
    std::ifstream in(fs::path(path_), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Replaces the whole content, shorter or longer than before, without the store knowing. The
  // tests close their document first, so the next Open meets the new bytes from the start. In
  // memory the file has to be created before its bytes can be assigned.
  void WriteFile(const Bytes& b) {
    if (!host_) {
      if (!mem_.Exists(path_)) mem_.Open(path_, sb::OpenMode::kCreateNew);
      mem_.Bytes(path_) = b;
      return;
    }
    std::ofstream out(fs::path(path_), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A new wallet with the given password, then closed.
  void MakeWallet(const std::u16string& pw = u"secret") {
    sb::WalletDocument d(Fs());
    ASSERT_EQ(d.Open(path_, pw), sb::OpenResult::Created);
  }
  void SetSecurity(sb::WalletDocument& d, uint32_t atOpen, uint32_t lockoutOn, uint32_t lockedOut,
                   const sb::SystemTime& start, uint32_t minutes) {
    sb::SecuritySettings s;
    // The settings are read before they are changed so that the fields not named here keep their
    // values. The null pointers leave the card defaults and the form settings out of both calls.
    ASSERT_EQ(d.GetSettings(&s, nullptr, nullptr), 1);
    s.passwordAtOpen = atOpen;
    s.lockoutOn = lockoutOn;
    s.lockedOut = lockedOut;
    s.lockoutStart = start;
    s.lockoutMinutes = minutes;
    ASSERT_EQ(d.PutSettings(&s, nullptr, nullptr), 1);
  }
  sb::CardRecord NewCard(uint32_t categoryId, const std::u16string& name, uint32_t type = 502) {
    sb::CardDefaults defaults;
    sb::CardRecord r = sb::NewCardRecord(defaults);
    r.categoryId = categoryId;
    r.cardTypeKey = type;
    sb::SetFixedText(r.name, name);
    return r;
  }
  // The record is taken by value, so the caller's copy learns neither the new length nor the id;
  // only the return value gives the id, 0 for a refusal. SaveCard reads dataLength bytes from the
  // pointer, so the two are set together here, with null for a card without data.
  uint32_t Save(sb::WalletDocument& d, sb::CardRecord r, const Bytes& data) {
    r.dataLength = static_cast<uint32_t>(data.size());
    return d.SaveCard(r, data.empty() ? nullptr : data.data());
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value, so after a
  // failed read the caller still gets a result to compare. The length is reported twice, as len
  // and as the buffer's size, and the two must agree.
  Bytes Read(sb::WalletDocument& d, uint32_t id, sb::CardRecord* rec = nullptr) {
    sb::SecureBytes data;
    uint32_t len = 0;
    EXPECT_EQ(d.ReadCard(id, rec, &data, &len), 1);
    EXPECT_EQ(len, data.size());
    return Bytes(data.begin(), data.end());
  }

  sb::FixedClock clock_{T(2025, 6, 1, 12, 0, 0)};
  sbtest::MemFileSystem mem_;
  bool host_ = false;
  fs::path dir_;
  std::u16string path_;
};

// ---- Opening: every OpenResult ------------------------------------------------------

TEST_F(StoreDocument, CreatedIsOpenUnlockedWithANewHeaderAndNotifies) {
  Recorder rec;
  sb::WalletDocument d(Fs());
  d.SetNotifyWindow(&rec);
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  EXPECT_TRUE(d.IsOpen());
  EXPECT_FALSE(d.IsLocked());
  EXPECT_EQ(d.GetPath(), path_);
  EXPECT_EQ(rec.events.back(), false);
  const Bytes b = FileBytes();
  // The 844 bytes are the header alone: a new wallet holds no records, and the first one will
  // start at this offset.
  ASSERT_EQ(b.size(), 844u);
  EXPECT_EQ(Le32(b, 744), 1u);      // passwordSet
  EXPECT_EQ(Le32(b, 748), 128u);    // keySize
  EXPECT_EQ(Le32(b, 104), 0xA000u); // id counter
  EXPECT_EQ(Le32(b, 76), sb::HEADER_MAGIC_1);
  EXPECT_EQ(Le32(b, 840), sb::HEADER_MAGIC_2);
  EXPECT_NE(Bytes(b.begin() + 816, b.begin() + 832), Bytes(16, 0));  // a verifier
  // The counter on file holds the last id given out and not the next one, so 0xA000 leads to
  // 0xA001.
  EXPECT_EQ(d.NextId(), 0xA001u);
  EXPECT_EQ(d.Close(), 1);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_TRUE(d.IsLocked());
  EXPECT_EQ(d.GetPath(), u"");
}

TEST_F(StoreDocument, OpenedWithoutPasswordAtOpenIsLockedWhateverThePassword) {
  MakeWallet();
  for (const char16_t* pw : {u"", u"secret", u"wrong"}) {
    sb::WalletDocument d(Fs());
    sb::SecuritySettings s;
    // A new wallet does not ask for its password at opening, so Open does not judge the one it is
    // given: the right, the wrong and the empty one all end in the same locked state without a
    // key. CheckPassword is the way to the key from here.
    EXPECT_EQ(d.Open(path_, pw, &s), sb::OpenResult::Opened);
    EXPECT_TRUE(d.IsOpen());
    EXPECT_TRUE(d.IsLocked());
    EXPECT_FALSE(d.HasKey());
    EXPECT_EQ(s.idleMinutes, 20u);
  }
}

TEST_F(StoreDocument, PasswordAtOpenRequiredRightAndWrong) {
  UseHost();
  MakeWallet();
  {
    sb::WalletDocument d(Fs());
    ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Opened);
    SetSecurity(d, 1, 0, 0, sb::SystemTime(), 10);
  }
  sb::WalletDocument d(Fs());
  // The two refusals differ in what they leave behind. With no password given the file stays open
  // and locked, so CheckPassword can finish the job on the same document. With a wrong one,
  // further down, the document is closed again and a new Open is needed.
  EXPECT_EQ(d.Open(path_, u""), sb::OpenResult::PasswordRequired);
  EXPECT_TRUE(d.IsOpen());
  EXPECT_TRUE(d.IsLocked());
  EXPECT_EQ(d.CheckPassword(u"secret"), 1);
  EXPECT_FALSE(d.IsLocked());

  d.Close();
  const Bytes before = FileBytes();
  sb::WalletDocument e(Fs());
  EXPECT_EQ(e.Open(path_, u"Secret"), sb::OpenResult::WrongPassword);  // case counts
  EXPECT_FALSE(e.IsOpen());
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(e.Open(path_, u"secret"), sb::OpenResult::Opened);
  EXPECT_FALSE(e.IsLocked());
}

TEST_F(StoreDocument, NewWalletWithoutPasswordIsDeleted) {
  UseHost();
  {
    // The inner scope ends the document before the file is looked at, so what Exists reports is
    // the state after everything was let go. The file that Open itself created must be gone, or
    // the next Open would find a leftover.
    sb::WalletDocument d(Fs());
    EXPECT_EQ(d.Open(path_, u""), sb::OpenResult::NewNeedsPassword);
    EXPECT_FALSE(d.IsOpen());
  }
  EXPECT_FALSE(Fs().Exists(path_));
  WriteFile(Bytes());  // an existing empty file is a new wallet too
  sb::WalletDocument d(Fs());
  EXPECT_EQ(d.Open(path_, u""), sb::OpenResult::NewNeedsPassword);
  EXPECT_FALSE(Fs().Exists(path_));
}

TEST_F(StoreDocument, CannotOpenFileInAMissingFolder) {
  UseHost();
  sb::WalletDocument d(Fs());
  EXPECT_EQ(d.Open((dir_ / "no" / "such" / "w.wal").u16string(), u"pw"), sb::OpenResult::CannotOpenFile);
  EXPECT_FALSE(d.IsOpen());
}

TEST_F(StoreDocument, CreationFailuresDeleteTheFile) {
  // Writes of a creation: the journal's header, the initial header, the
  // journal's header with the new salt, the password's header.
  const struct {
    const char* what;
    long failWritesAfter;
    long failReadsAfterWrites;
    std::u16string password;
    sb::OpenResult expected;
  } cases[] = {
      {"the header write fails", 0, -1, u"pw", sb::OpenResult::CannotWriteHeader},
      {"a password too long for the 64-byte buffer", -1, -1, std::u16string(80, u'p'),
       sb::OpenResult::CannotSetPassword},
      {"the journal cannot take the new salt", 2, -1, u"pw", sb::OpenResult::CannotSetPassword},
      {"the password's header write fails", 3, -1, u"pw", sb::OpenResult::CannotSetPassword},
      {"the finished file cannot be read back", -1, 4, u"pw", sb::OpenResult::NewFileInvalid},
  };
  for (const auto& c : cases) {
    sbtest::MemFileSystem mfs;
    // The number is how many writes still succeed, and -1 lets all through. With 2 the journal's
    // header and the initial header are written and the third write fails. failReadsAfterWrites 4
    // makes reads fail only after the fourth write, when the creation is complete but has not been
    // read back. A change in the number or order of writes has to be carried into this table.
    mfs.faults.failWritesAfter = c.failWritesAfter;
    mfs.faults.failReadsAfterWrites = c.failReadsAfterWrites;
    sb::WalletDocument d(mfs);
    EXPECT_EQ(d.Open(u"m.wal", c.password), c.expected) << c.what;
    EXPECT_FALSE(mfs.Exists(u"m.wal")) << c.what;
    EXPECT_FALSE(d.IsOpen()) << c.what;
  }
}

TEST_F(StoreDocument, TheNextIdIsAboveEveryIdInTheFileWhateverTheCounterSays) {
  MakeWallet();
  uint32_t first = 0, second = 0;
  {
    sb::WalletDocument d(Fs());
    ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Opened);
    first = d.AddCategory(u"One", 1, 0, 1);
    second = d.AddCategory(u"Two", 1, 0, 1);
    ASSERT_NE(second, 0u);
  }
  Bytes b = FileBytes();
  // The ids given out are 0xA001 and 0xA002, and the counter bytes read 02 A0 00 00. Clearing the
  // first turns the counter into 0xA000. Counting on from it would give 0xA001 a second time, so
  // the ids in the file have to be taken into account.
  b[104] = 0x00;  // the counter's low byte: now below both ids
  WriteFile(b);
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Opened);
  const uint32_t next = d.AddCategory(u"Three", 1, 0, 1);
  EXPECT_GT(next, second);
  EXPECT_GT(second, first);
}

TEST_F(StoreDocument, TheLastIdIsTheHighestTheTreeCanHold) {
  MakeWallet();
  const Bytes good = FileBytes();
  // Ids are 28 bits wide in the tree: 0x0FFFFFFF is the last one handed out.
  const struct {
    uint32_t counter;
    uint32_t next;
  } cases[] = {{0x0FFFFFFDu, 0x0FFFFFFEu}, {0x0FFFFFFEu, 0x0FFFFFFFu}, {0x0FFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) {
    Bytes b = good;
    sb::PutU32(&b[104], c.counter);
    WriteFile(b);
    sb::WalletDocument d(Fs());
    ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Opened);
    EXPECT_EQ(d.NextId(), c.next) << std::hex << c.counter;
    // NextId uses up the id it returns. From 0x0FFFFFFD it takes 0x0FFFFFFE and the category gets
    // 0x0FFFFFFF; from 0x0FFFFFFE it takes the last one and nothing is left for the category. A
    // counter of 0xFFFFFFFF gives 0 as well and must not wrap round to small ids.
    EXPECT_EQ(d.AddCategory(u"More", 1, 0, 1), c.next == 0 || c.next == 0x0FFFFFFFu ? 0u : 0x0FFFFFFFu)
        << std::hex << c.counter;
  }
}

TEST_F(StoreDocument, ProtectionChangesWithoutTheKeyOnlyWhereNoCardHoldsData) {
  const struct {
    const char* what;
    bool withData;
    int result;
  } cases[] = {{"cards without data", false, 1}, {"a card with data", true, 0}};
  for (const auto& c : cases) {
    sb::WalletDocument d(Fs());
    ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created) << c.what;
    const uint32_t cat = d.AddCategory(u"C", 502, 0, 1);
    const uint32_t empty = Save(d, NewCard(cat, u"empty"), {});
    if (c.withData) Save(d, NewCard(cat, u"full"), CardItems(502, {u"1234"}));
    d.Close();
    const Bytes before = FileBytes();
    ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened) << c.what;
    ASSERT_FALSE(d.HasKey());
    EXPECT_EQ(d.SetProtection(cat, 1), c.result) << c.what;
    sb::CardRecord r;
    ASSERT_EQ(d.GetCardRecord(empty, &r), 1) << c.what;
    // The empty card lies before the full one in the file. That its flag is still 0 after the
    // refusal shows that the data of all cards is considered before the first one is changed;
    // otherwise a refused call would leave half a conversion.
    EXPECT_EQ(r.dataEncrypted, c.withData ? 0u : 1u) << c.what;
    d.Close();
    if (c.withData) EXPECT_EQ(FileBytes(), before) << c.what << ": nothing may be encrypted with no key";
    // Each case expects Created, so the wallet of the case before has to go.
    Fs().Remove(path_);
  }
}

TEST_F(StoreDocument, HeaderCheck) {
  UseHost();
  MakeWallet();
  const Bytes good = FileBytes();
  struct Case { const char* what; size_t size; int at; uint8_t value; sb::OpenResult want; };
  const Case kCases[] = {
      {"843 bytes", 843, -1, 0, sb::OpenResult::NotAWallet},
      {"1 byte", 1, -1, 0, sb::OpenResult::NotAWallet},
      {"banner byte 0", 844, 0, 'X', sb::OpenResult::NotAWallet},
      {"banner byte 39", 844, 39, 'X', sb::OpenResult::NotAWallet},
      {"magic1", 844, 77, 0, sb::OpenResult::NotAWallet},
      {"magic2", 844, 843, 0, sb::OpenResult::NotAWallet},
      {"banner byte 40", 844, 40, 'X', sb::OpenResult::Opened},
      {"banner byte 63", 844, 63, 'X', sb::OpenResult::Opened},
      {"version text", 844, 65, 'Z', sb::OpenResult::Opened},
      {"format major", 844, 80, 9, sb::OpenResult::Opened},
  };
  for (const Case& c : kCases) {
    Bytes b(good.begin(), good.begin() + c.size);
    // at is the offset of the one byte to change, and -1 changes none, for the cases that only cut
    // the file. Of the banner, bytes 0 to 39 decide whether the file is a wallet; 40 and 63 may
    // hold anything, as may the version text and the format number.
    if (c.at >= 0) b[c.at] = c.value;
    WriteFile(b);
    sb::WalletDocument d(Fs());
    EXPECT_EQ(d.Open(path_, u"secret"), c.want) << c.what;
    EXPECT_EQ(d.IsOpen(), c.want == sb::OpenResult::Opened) << c.what;
    // Closing has to be harmless after a refused Open too, since most cases here are refusals. It
    // also has to come before the bytes are read, because the document holds a host file for
    // itself alone.
    d.Close();
    EXPECT_EQ(FileBytes(), b) << c.what;  // never deleted, never changed
  }
}

TEST_F(StoreDocument, LockoutAtOpen) {
  UseHost();
  MakeWallet();
  // Rewrites the lockout in a wallet that may itself be locked out at the test's time. Moving the
  // clock to 2030 puts any earlier lockout in the past, so that this Open succeeds; without it the
  // second call would get LockedOut at 12:00. The test's own time is put back at the end.
  auto configure = [&](uint32_t atOpen, const sb::SystemTime& start) {
    const sb::SystemTime now = clock_.UtcNow();
    clock_.Set(T(2030, 1, 1));  // after any lockout
    sb::WalletDocument d(Fs());
    ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Opened);
    SetSecurity(d, atOpen, 1, 1, start, 10);
    clock_.Set(now);
  };
  configure(1, T(2025, 6, 1, 11, 55, 0));  // ends 12:05, now 12:00
  sb::WalletDocument d(Fs());
  EXPECT_EQ(d.Open(path_, u"secret"), sb::OpenResult::LockedOut);
  EXPECT_FALSE(d.IsOpen());
  clock_.Set(T(2025, 6, 1, 12, 3, 59));  // 1 min 1 s left: still running
  EXPECT_EQ(d.Open(path_, u"secret"), sb::OpenResult::LockedOut);
  // At 12:04:59 one second remains, which is 0 in whole minutes. A check that counted whole
  // minutes and let 0 pass would end the lockout early. The end itself, 11:55 plus 10 minutes, no
  // longer counts as locked out.
  clock_.Set(T(2025, 6, 1, 12, 4, 59));  // its last second: still running
  EXPECT_EQ(d.Open(path_, u"secret"), sb::OpenResult::LockedOut);
  clock_.Set(T(2025, 6, 1, 12, 5, 0));  // over
  EXPECT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Opened);
  d.Close();
  clock_.Set(T(2025, 6, 1, 12, 0, 0));
  // lockoutOn and lockedOut are still 1 and the time is inside the ten minutes, so the only reason
  // for this Open to succeed is that passwordAtOpen is 0.
  configure(0, T(2025, 6, 1, 11, 55, 0));  // not asked at open: lockout not tested
  EXPECT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
  d.Close();
  configure(1, sb::SystemTime());  // a start stamp that names no date: not running
  EXPECT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Opened);
}

TEST_F(StoreDocument, SecondOpenFailsUntilTheFirstCloses) {
  UseHost();
  MakeWallet();
  sb::WalletDocument a(Fs()), b(Fs());
  // No password was given, so this document is only a locked one, yet it already keeps the file
  // from others. The hold belongs to being open and not to being unlocked.
  ASSERT_EQ(a.Open(path_, u""), sb::OpenResult::Opened);
  EXPECT_EQ(b.Open(path_, u""), sb::OpenResult::CannotOpenFile);
  uint8_t digest[16];
  EXPECT_EQ(sb::FileDigest(path_, digest), 0);  // not even shared reading
  a.Close();
  EXPECT_EQ(b.Open(path_, u""), sb::OpenResult::Opened);
}


// The host's positioned reads: the bytes at the offset asked, whatever was
// read before; fewer at the end, none past it (not an error); the same from
// several threads at once.
TEST_F(StoreDocument, HostReadsGiveTheBytesAtTheirOffsetAndStopAtTheEnd) {
  UseHost();
  Bytes b(300 * 1024 + 7);
  // i * 7 alone repeats every 256 bytes, so a read that is off by a multiple of 256 would look
  // right. The slow term i / 251 shifts the pattern along the file and makes such a read differ.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  WriteFile(b);
  std::unique_ptr<sb::File> f = Fs().Open(path_, sb::OpenMode::kReadShared);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->ReadsFromAnyThread());
  const struct {
    uint64_t offset;
    // An offset of 1 << 33 would turn into 0 if cut to 32 bits, and the call would then return 16
    // bytes from the start in place of none. The read of size 0 inside the file must give 0 and no
    // error.
    size_t size;
    int64_t got;
  } reads[] = {{200000, 4096, 4096}, {0, 16, 16}, {b.size() - 10, 4096, 10}, {b.size(), 16, 0},
               {b.size() + 5000, 16, 0}, {1ull << 33, 16, 0}, {12345, 0, 0}};
  for (const auto& r : reads) {
    // The extra byte at the end stays 0xEE unless the read goes beyond its buffer, and it keeps
    // the buffer from being empty when the size is 0.
    Bytes out(r.size + 1, 0xEE);
    EXPECT_EQ(f->ReadAt(r.offset, out.data(), r.size), r.got) << r.offset;
    if (r.got > 0) EXPECT_TRUE(std::equal(out.begin(), out.begin() + r.got, b.begin() + r.offset)) << r.offset;
    EXPECT_EQ(out[static_cast<size_t>(r.got)], 0xEE) << r.offset;  // nothing written past what was read
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      Bytes out(1000);
      // The threads start 997 bytes apart and each moves on by 4 × 997, so together they cover the
      // file in turn. Reads of 1000 bytes overlap the next thread's by 3. A file position shared
      // between the threads would mix up their offsets and show as wrong bytes.
      for (uint64_t at = static_cast<uint64_t>(t) * 997; at + out.size() <= b.size(); at += 4 * 997) {
        if (f->ReadAt(at, out.data(), out.size()) != 1000 || !std::equal(out.begin(), out.end(), b.begin() + at)) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // A file open for writing reads back what was just written.
  std::unique_ptr<sb::File> w = Fs().Open((dir_ / "other.bin").u16string(), sb::OpenMode::kCreateNew);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->WriteAt(0, b.data(), 5000), 5000);
  Bytes back(6000);
  // 5000 bytes were written, so from offset 1000 only 4000 are there although 6000 are asked for:
  // the count returned is what was read and not what was wanted.
  EXPECT_EQ(w->ReadAt(1000, back.data(), back.size()), 4000);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 4000, b.begin() + 1000));
}
// ---- Lock state ---------------------------------------------------------------------

TEST_F(StoreDocument, EveryChangeOfTheLockedFieldNotifies) {
  MakeWallet();
  Recorder rec;
  sb::WalletDocument d(Fs());
  d.SetNotifyWindow(&rec);
  d.Reset();  // empty document: still told
  EXPECT_EQ(rec.events, std::vector<bool>({true}));
  ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
  rec.events.clear();
  EXPECT_EQ(d.CheckPassword(u"wrong"), 0);
  EXPECT_EQ(d.CheckPassword(u""), 0);
  // Neither a wrong nor an empty password changes the lock state, so the listener must hear
  // nothing. The list was cleared after Open, so what it holds comes from these calls alone.
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(d.CheckPassword(u"secret"), 1);
  EXPECT_EQ(d.CheckPassword(u"secret"), 1);  // already unlocked: told again
  EXPECT_EQ(rec.events, std::vector<bool>({false, false}));
  // Lock is called on a second thread and the recorder has no lock of its own. The join puts the
  // call before everything below, so the list is read without a race.
  std::thread idle([&] { EXPECT_EQ(d.Lock(), 0); });
  idle.join();
  EXPECT_TRUE(d.IsLocked());
  EXPECT_TRUE(d.HasKey());  // locking keeps the key
  EXPECT_EQ(rec.events.back(), true);
}

// ---- Header, settings, ids -----------------------------------------------------------

TEST_F(StoreDocument, SettingsRoundTripAndWriteStampsTheHeader) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  sb::SecuritySettings s;
  sb::CardDefaults c;
  sb::CustomFormsSettings f;
  ASSERT_EQ(d.GetSettings(&s, &c, &f), 1);
  EXPECT_EQ(s.maxFailedAttempts, 5u);
  EXPECT_EQ(c.layoutStyle, 1u);
  s.idleLockOn = 1;
  c.cardTextColour = 0x123456;
  f.useCustomForms = 1;
  sb::SetFixedText(f.formsFileName, u"mine.ccd");
  // Moves the time to 12:05, so that the stamp written by PutSettings can be told from the one of
  // the creation at 12:00.
  clock_.AdvanceMinutes(5);
  ASSERT_EQ(d.PutSettings(&s, &c, &f), 1);
  sb::SecuritySettings s2;
  sb::CardDefaults c2;
  sb::CustomFormsSettings f2;
  ASSERT_EQ(d.GetSettings(&s2, &c2, &f2), 1);
  EXPECT_EQ(s2.idleLockOn, 1u);
  EXPECT_EQ(c2.cardTextColour, 0x123456u);
  EXPECT_EQ(sb::FixedText(f2.formsFileName), u"mine.ccd");
  EXPECT_EQ(d.Header().lastChange.minute, 5);
  const Bytes b = FileBytes();
  // The stamp starts at offset 86 and consists of 16-bit fields; the minute is the sixth, after
  // year, month, day of week, day and hour, hence 5 × 2 = 10 bytes in. Its low byte is enough for
  // a value of 5.
  EXPECT_EQ(b[86 + 10], 5);  // lastChange minute on file
  EXPECT_EQ(Le32(b, 648), 1u);
  EXPECT_EQ(Le32(b, 124), 1u);
}

TEST_F(StoreDocument, DamagedHeaderFailsSettingsAndIds) {
  sbtest::MemFileSystem mfs;
  sb::WalletDocument d(mfs);
  ASSERT_EQ(d.Open(u"m.wal", u"pw"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"Bank", 502, 0, 61);
  ASSERT_EQ(cat, 0xA001u);
  // The document is open and had read a good header before. That the calls below fail shows that
  // they read the header from the file again and do not rely on what was loaded at opening; the
  // comparison at the end shows that none of them wrote before finding out.
  mfs.Bytes(u"m.wal")[843] = 0;  // magic2 damaged under the open document
  const Bytes before = mfs.Bytes(u"m.wal");
  sb::SecuritySettings s;
  EXPECT_EQ(d.GetSettings(&s, nullptr, nullptr), 0);
  EXPECT_EQ(d.PutSettings(&s, nullptr, nullptr), 0);
  EXPECT_EQ(d.NextId(), 0u);
  EXPECT_EQ(d.AddCategory(u"Other", 502, 0, 1), 0u);
  EXPECT_EQ(Save(d, NewCard(cat, u"c"), {}), 0u);
  EXPECT_EQ(d.CheckPassword(u"pw"), 0);
  EXPECT_EQ(d.SetPassword(u"new", u"pw"), 0);
  EXPECT_EQ(mfs.Bytes(u"m.wal"), before);
}

// ---- Categories and cards ---------------------------------------------------------------

TEST_F(StoreDocument, CategoriesAndCardsShareOneIdCounter) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t a = d.AddCategory(u"Bank", 502, 0, 61);
  const uint32_t card = Save(d, NewCard(a, u"Visa"), CardItems(502, {u"1234"}));
  const uint32_t b = d.AddCategory(std::u16string(100, u'n'), 526, 1, 22);
  EXPECT_EQ(a, 0xA001u);
  EXPECT_EQ(card, 0xA002u);
  EXPECT_EQ(b, 0xA003u);
  sb::CategoryRecord r;
  ASSERT_EQ(d.GetCategory(b, &r), 1);
  EXPECT_EQ(sb::FixedText(r.name).size(), 63u);  // cut to 63 characters
  EXPECT_EQ(r.protectedFlag, 1u);
  EXPECT_EQ(r.defaultCardType, 526u);
  EXPECT_EQ(r.icon, 22u);
  EXPECT_EQ(d.GetCategory(card, &r), 0);  // a card's id is no category
  uint32_t cats = 0, cards = 0;
  EXPECT_EQ(d.CountRecords(&cats, &cards), 1);
  EXPECT_EQ(cats, 2u);
  EXPECT_EQ(cards, 1u);
  sb::RecordList all;
  ASSERT_EQ(d.ListRecords(&all), 3u);
  EXPECT_FALSE(all[0].isCard);
  EXPECT_TRUE(all[1].isCard);
  // The list follows the order in the file, here category, card, category, and not the kind of
  // record. Callers that want categories first have to sort it.
  EXPECT_EQ(all[1].id, card);
  std::vector<uint32_t> ids;
  EXPECT_EQ(d.ListCardIds(a, &ids), 1u);
  EXPECT_EQ(d.CountCards(b), 0u);
  EXPECT_EQ(d.IsProtected(b), 1u);
  EXPECT_EQ(d.IsProtected(a), 0u);
  // An id that is not on file gives the same 0 as an unprotected category, so the result alone
  // does not prove that the category exists.
  EXPECT_EQ(d.IsProtected(0x1234), 0u);
  // Ids are not reused after a deletion.
  EXPECT_EQ(d.DeleteCategory(b), 1u);
  // The deleted category had the highest id, 0xA003. Taking the highest id on file plus one would
  // give 0xA003 again, so the counter has to be kept as well.
  EXPECT_EQ(d.AddCategory(u"Next", 502, 0, 1), 0xA004u);
}

TEST_F(StoreDocument, SaveCardUnchangedWritesNothing) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"Bank", 502, 0, 61);
  const Bytes data = CardItems(502, {u"Bank", u"", u"Acct"}, u"notes");
  const uint32_t id = Save(d, NewCard(cat, u"Visa"), data);
  ASSERT_NE(id, 0u);
  sb::CardRecord stored;
  EXPECT_EQ(Read(d, id, &stored), data);
  const Bytes before = FileBytes();
  // With the clock moved on, a save that rewrote the card or only touched the header would leave a
  // new stamp, and the comparison of the bytes would notice it. At an unchanged time such a write
  // could go unseen.
  clock_.AdvanceMinutes(30);
  // The record as read back (with its modified time) and the same data.
  EXPECT_EQ(d.SaveCard(stored, data.data()), id);
  EXPECT_EQ(FileBytes(), before);
  // A card without data, saved twice.
  const uint32_t empty = Save(d, NewCard(cat, u"Empty"), {});
  sb::CardRecord er;
  ASSERT_EQ(d.GetCardRecord(empty, &er), 1);
  EXPECT_EQ(er.dataLength, 0u);
  const Bytes before2 = FileBytes();
  EXPECT_EQ(d.SaveCard(er, nullptr), empty);
  EXPECT_EQ(FileBytes(), before2);
}

TEST_F(StoreDocument, SaveCardChangedMovesToTheEndWithTheSameId) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"Bank", 502, 0, 61);
  const uint32_t first = Save(d, NewCard(cat, u"First"), CardItems(502, {u"one"}));
  const uint32_t second = Save(d, NewCard(cat, u"Second"), CardItems(502, {u"two"}));
  sb::CardRecord r;
  Read(d, first, &r);
  const sb::SystemTime savedAt = r.modified;
  clock_.AdvanceMinutes(7);
  const Bytes changed = CardItems(502, {u"uno", u"more"});
  // This goes to SaveCard directly and not through the Save helper, so the length has to be put
  // into the record by hand. With the old one the call would take a different number of bytes from
  // the buffer.
  r.dataLength = static_cast<uint32_t>(changed.size());
  EXPECT_EQ(d.SaveCard(r, changed.data()), first);
  std::vector<sb::CardRecord> cards;
  ASSERT_EQ(d.ListCards(cat, &cards), 2u);
  EXPECT_EQ(cards[0].id, second);
  EXPECT_EQ(cards[1].id, first);
  EXPECT_NE(cards[1].modified, savedAt);
  EXPECT_EQ(cards[1].modified.minute, 7);
  EXPECT_EQ(Read(d, first), changed);
  EXPECT_EQ(Read(d, second), CardItems(502, {u"two"}));
  // Only the name changed: still a change.
  sb::SetFixedText(r.name, u"Renamed");
  EXPECT_EQ(d.SaveCard(r, changed.data()), first);
  ASSERT_EQ(d.GetCardRecord(first, &r), 1);
  EXPECT_EQ(sb::FixedText(r.name), u"Renamed");
  // The sum is the header, three records of 252 bytes (the category and two cards) and the current
  // data of both cards. The first card was saved again twice; any old copy left in the file would
  // make it longer.
  EXPECT_EQ(FileBytes().size(), 844u + 252 + 252 + 252 + CardItems(502, {u"two"}).size() + changed.size());
}

TEST_F(StoreDocument, SaveCardRefusals) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"Bank", 502, 0, 61);
  const Bytes before = FileBytes();
  // Each of these two lacks one thing a card must have, a category in the first and a type key in
  // the second. The file must stay the same to the byte, so they have to be refused before any id
  // is taken from the counter.
  EXPECT_EQ(Save(d, NewCard(0, u"x"), {}), 0u);
  EXPECT_EQ(Save(d, NewCard(cat, u"x", 0), {}), 0u);
  EXPECT_EQ(FileBytes(), before);
  sb::CardRecord orphan = NewCard(0xBEEF, u"orphan");
  orphan.id = 0xA0FF;  // an existing id that is not on file and a missing category
  EXPECT_EQ(Save(d, orphan, CardItems(502, {u"v"})), 0u);
  // Only the length is compared here, which is enough to show that no record was appended for a
  // category that does not exist.
  EXPECT_EQ(FileBytes().size(), before.size());
}

TEST_F(StoreDocument, ProtectedCardsAreEncryptedOnFile) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t safe = d.AddCategory(u"Safe", 502, 1, 61);
  const uint32_t open = d.AddCategory(u"Open", 502, 0, 61);
  const Bytes data = CardItems(502, {u"PIN 4321"});
  const uint32_t s = Save(d, NewCard(safe, u"S"), data);
  const uint32_t o = Save(d, NewCard(open, u"O"), data);
  const uint32_t empty = Save(d, NewCard(safe, u"E"), {});
  sb::CardRecord r;
  ASSERT_EQ(d.GetCardRecord(empty, &r), 1);
  EXPECT_EQ(r.dataEncrypted, 1u);  // even without data
  const Bytes file = FileBytes();
  // 844 + 756 = 1600: the header, the records of Safe and Open, and the record of card S, whose
  // data follows it directly. The data of O begins one data block and one record further on. The
  // sum holds only while the cards are saved in this order.
  const size_t sData = 844 + 252 * 3;  // after two categories and the card record
  EXPECT_EQ(Bytes(file.begin() + sData, file.begin() + sData + data.size()) == data, false);
  const size_t oData = sData + data.size() + 252;
  EXPECT_EQ(Bytes(file.begin() + oData, file.begin() + oData + data.size()), data);
  EXPECT_EQ(Read(d, s, &r), data);
  EXPECT_EQ(r.dataEncrypted, 1u);
  EXPECT_EQ(Read(d, o, &r), data);
  EXPECT_EQ(r.dataEncrypted, 0u);
  // Without the key, an encrypted card is not read and a protected one not saved.
  d.Close();
  sb::WalletDocument e(Fs());
  ASSERT_EQ(e.Open(path_, u""), sb::OpenResult::Opened);
  sb::SecureBytes out;
  uint32_t len = 0;
  EXPECT_EQ(e.ReadCard(s, nullptr, &out, &len), 0);
  EXPECT_EQ(Save(e, NewCard(safe, u"N"), data), 0u);
  sb::CategoryRecord c;
  ASSERT_EQ(e.GetCategory(safe, &c), 1);
  // The record read back carries the flag 1, so clearing it asks for every card in the category to
  // be decrypted. With no key that cannot be done, and writing only the flag would leave the cards
  // at odds with their category.
  c.protectedFlag = 0;  // converting needs the key: refused, nothing written
  const Bytes keyless = FileBytes();
  EXPECT_EQ(e.UpdateCategory(c), 0);
  EXPECT_EQ(FileBytes(), keyless);
  // A new password without the previous one would strand the encrypted cards.
  EXPECT_EQ(e.SetPassword(u"other", u""), 0);
  EXPECT_EQ(FileBytes(), keyless);
  ASSERT_EQ(e.CheckPassword(u"secret"), 1);
  EXPECT_EQ(Read(e, s), data);
}

TEST_F(StoreDocument, MoveCardReencryptsForItsNewCategoryAndKeepsItsId) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t safe = d.AddCategory(u"Safe", 502, 1, 61);
  const uint32_t open = d.AddCategory(u"Open", 502, 0, 61);
  const Bytes data = CardItems(502, {u"12345678", u"40-11-22"});
  const uint32_t card = Save(d, NewCard(open, u"Current"), data);
  const uint32_t other = Save(d, NewCard(open, u"Other"), CardItems(502, {u"87654321"}));
  sb::CardRecord r;
  struct Step {
    uint32_t to;
    uint32_t encrypted;
  };
  // The steps go from plain to encrypted, back and forth again, so both conversions run on data
  // that an earlier move has written. The card's flag has to follow the category it arrives in
  // each time.
  for (const Step& step : {Step{safe, 1}, Step{open, 0}, Step{safe, 1}}) {
    ASSERT_EQ(d.MoveCard(card, step.to), card);
    EXPECT_EQ(Read(d, card, &r), data);
    EXPECT_EQ(r.categoryId, step.to);
    EXPECT_EQ(r.dataEncrypted, step.encrypted);
    const Bytes file = FileBytes();
    // The search covers the whole file and not just the card's place. A move into the protected
    // category that left the old plain copy behind would therefore be found.
    const bool plainOnFile = std::search(file.begin(), file.end(), data.begin(), data.end()) != file.end();
    EXPECT_EQ(plainOnFile, step.encrypted == 0);
    // A move must neither lose the card nor leave a second one: the two categories together still
    // hold the moved card and the other one.
    EXPECT_EQ(d.CountCards(safe) + d.CountCards(open), 2u);
  }
  // Already there: nothing is written.
  const Bytes before = FileBytes();
  EXPECT_EQ(d.MoveCard(card, safe), card);
  EXPECT_EQ(FileBytes(), before);
  // No such card or category.
  EXPECT_EQ(d.MoveCard(card, 0), 0u);
  EXPECT_EQ(d.MoveCard(card, other), 0u);  // a card's id is no category
  EXPECT_EQ(d.MoveCard(0x7777, open), 0u);
  EXPECT_EQ(FileBytes(), before);
  // Without the key neither an encrypted card nor data for a protected category moves.
  d.Close();
  sb::WalletDocument e(Fs());
  ASSERT_EQ(e.Open(path_, u""), sb::OpenResult::Opened);
  // The two calls need the key for opposite reasons. The first card would have to be decrypted for
  // the open category, the second encrypted for the protected one. Both are refused before
  // anything is written.
  EXPECT_EQ(e.MoveCard(card, open), 0u);
  EXPECT_EQ(e.MoveCard(other, safe), 0u);
  EXPECT_EQ(FileBytes(), before);
  ASSERT_EQ(e.CheckPassword(u"secret"), 1);
  EXPECT_EQ(e.MoveCard(card, open), card);
  EXPECT_EQ(Read(e, card, &r), data);
  EXPECT_EQ(r.dataEncrypted, 0u);
}

TEST_F(StoreDocument, UpdateCategoryConvertsOnlyItsCards) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t a = d.AddCategory(u"A", 502, 0, 1);
  const uint32_t b = d.AddCategory(u"B", 502, 0, 1);
  const Bytes da = CardItems(502, {u"alpha"}), db = CardItems(502, {u"beta"});
  const uint32_t ca = Save(d, NewCard(a, u"a"), da);
  const uint32_t cb = Save(d, NewCard(b, u"b"), db);
  const Bytes before = FileBytes();
  sb::CategoryRecord r;
  ASSERT_EQ(d.GetCategory(a, &r), 1);
  r.protectedFlag = 1;
  sb::SetFixedText(r.name, u"A2");
  ASSERT_EQ(d.UpdateCategory(r), 1);
  sb::CardRecord cr;
  EXPECT_EQ(Read(d, ca, &cr), da);
  EXPECT_EQ(cr.dataEncrypted, 1u);
  EXPECT_EQ(Read(d, cb, &cr), db);
  EXPECT_EQ(cr.dataEncrypted, 0u);
  const Bytes after = FileBytes();
  // RC4 leaves the length of the data as it is, so a conversion can be done in place and no record
  // has to move. That is why the offsets worked out here hold for the file before and after.
  ASSERT_EQ(after.size(), before.size());
  const size_t aData = 844 + 3 * 252;
  EXPECT_NE(Bytes(after.begin() + aData, after.begin() + aData + da.size()), da);
  // Everything from B's card on is untouched.
  const size_t bStart = aData + da.size();
  // From the record of B's card to the end no byte may differ. This catches a conversion that runs
  // past the end of A's data as well as one that also rewrites cards of other categories.
  EXPECT_EQ(Bytes(after.begin() + bStart, after.end()), Bytes(before.begin() + bStart, before.end()));
  ASSERT_EQ(d.GetCategory(a, &r), 1);
  EXPECT_EQ(sb::FixedText(r.name), u"A2");
  // SetProtection(0, 0) decrypts every card in the wallet.
  ASSERT_EQ(d.SetProtection(0, 0), 1);
  const Bytes plain = FileBytes();
  EXPECT_EQ(Bytes(plain.begin() + aData, plain.begin() + aData + da.size()), da);
  EXPECT_EQ(d.UpdateCategory(sb::CategoryRecord()), 0);  // no such category
}

TEST_F(StoreDocument, DeleteCategoryRemovesItsCardsAndItself) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t a = d.AddCategory(u"A", 502, 0, 1);
  const uint32_t b = d.AddCategory(u"B", 502, 0, 1);
  // Cards of A interleaved with B's, two of A back to back.
  Save(d, NewCard(a, u"a1"), CardItems(502, {u"1"}));
  Save(d, NewCard(a, u"a2"), CardItems(502, {u"22"}));
  const uint32_t b1 = Save(d, NewCard(b, u"b1"), CardItems(502, {u"b"}));
  Save(d, NewCard(a, u"a3"), {});
  const uint32_t b2 = Save(d, NewCard(b, u"b2"), CardItems(502, {u"bb"}));
  EXPECT_EQ(d.DeleteCategory(0x7777), 0u);
  // The result counts the records removed: the three cards and the category itself, 4 in all. For
  // an unknown id it is 0, so success and "no such category" can be told apart.
  EXPECT_EQ(d.DeleteCategory(a), 4u);
  sb::RecordList all;
  ASSERT_EQ(d.ListRecords(&all), 3u);
  EXPECT_EQ(all[0].id, b);
  EXPECT_EQ(all[1].id, b1);
  EXPECT_EQ(all[2].id, b2);
  EXPECT_EQ(Read(d, b2), CardItems(502, {u"bb"}));
  EXPECT_EQ(FileBytes().size(), 844u + 3 * 252 + CardItems(502, {u"b"}).size() + CardItems(502, {u"bb"}).size());
  // Deleting the last record truncates to the record before; the only one leaves 844 bytes.
  EXPECT_EQ(d.DeleteRecord(b2, sb::CARD_TAG), 1);
  EXPECT_EQ(FileBytes().size(), 844u + 2 * 252 + CardItems(502, {u"b"}).size());
  // The id is on file but belongs to a card. The tag has to match too, so a card cannot be removed
  // by a call meant for categories.
  EXPECT_EQ(d.DeleteRecord(b1, sb::CATEGORY_TAG), 0);  // wrong tag
  EXPECT_EQ(d.DeleteCategory(b), 2u);
  EXPECT_EQ(FileBytes().size(), 844u);
}

TEST_F(StoreDocument, RemovalMovesAWholeLongTailThroughShortReads) {
  sbtest::MemFileSystem mfs;
  sb::WalletDocument d(mfs);
  ASSERT_EQ(d.Open(u"m.wal", u"pw"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"C", 502, 0, 1);
  const uint32_t first = Save(d, NewCard(cat, u"first"), CardItems(502, {u"x"}));
  // A tail of about 150 KiB, not a multiple of any chunk size.
  std::vector<uint32_t> ids;
  std::vector<Bytes> datas;
  for (int i = 0; i < 60; ++i) {
    // Length and letter change from card to card, so a piece of the tail that ends up at a wrong
    // offset, or is copied twice, shows in the card where it lands.
    Bytes data = CardItems(502, {std::u16string(1000 + i * 3, static_cast<char16_t>(u'a' + i % 26))});
    ids.push_back(Save(d, NewCard(cat, u"n"), data));
    datas.push_back(data);
  }
  // A read that returns less than was asked for is not the end of the file. The move has to go on
  // reading until its chunk is full; taking 1000 bytes as the whole chunk would lose the rest. The
  // limit is lifted again before the cards are checked.
  mfs.faults.maxReadChunk = 1000;  // every read returns at most 1000 bytes
  EXPECT_EQ(d.DeleteRecord(first, sb::CARD_TAG), 1);
  mfs.faults.maxReadChunk = 0;
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(Read(d, ids[i]), datas[i]) << i;
  size_t want = 844 + 252 + 60 * 252;
  for (const Bytes& b : datas) want += b.size();
  EXPECT_EQ(mfs.Bytes(u"m.wal").size(), want);
}

TEST_F(StoreDocument, FailedRemovalReportsFailureAndKeepsTheFileLength) {
  sbtest::MemFileSystem mfs;
  sb::WalletDocument d(mfs);
  ASSERT_EQ(d.Open(u"m.wal", u"pw"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"C", 502, 0, 1);
  const uint32_t first = Save(d, NewCard(cat, u"first"), CardItems(502, {u"x"}));
  for (int i = 0; i < 5; ++i) Save(d, NewCard(cat, u"n"), CardItems(502, {std::u16string(40000, u'q')}));
  const size_t size = mfs.Bytes(u"m.wal").size();
  // The count of writes runs on from the creation, so the limit is set relative to it: two more
  // succeed and the third fails.
  mfs.faults.failWritesAfter = mfs.faults.writes + 2;  // the header touch and one chunk
  EXPECT_EQ(d.DeleteRecord(first, sb::CARD_TAG), 0);
  // Cutting the file has to be the last step of a removal. Done before the tail was moved in full,
  // it would take away records that exist nowhere else.
  EXPECT_EQ(mfs.Bytes(u"m.wal").size(), size);  // not cut short
}

// ---- Passwords ----------------------------------------------------------------------------

TEST_F(StoreDocument, PasswordChangeReencryptsProtectedCards) {
  uint32_t safe = 0, open = 0, cs = 0, co = 0;
  const Bytes ds = CardItems(502, {u"secret data"}), dopen = CardItems(502, {u"open data"});
  Bytes saltBefore;
  {
    sb::WalletDocument d(Fs());
    ASSERT_EQ(d.Open(path_, u"old"), sb::OpenResult::Created);
    safe = d.AddCategory(u"Safe", 502, 1, 1);
    open = d.AddCategory(u"Open", 502, 0, 1);
    cs = Save(d, NewCard(safe, u"s"), ds);
    co = Save(d, NewCard(open, u"o"), dopen);
    // A card of the open category left encrypted by an earlier half-way conversion.
    sb::CategoryRecord r;
    d.GetCategory(open, &r);
    // Protecting the category encrypts its card. Clearing the flag in the raw bytes afterwards
    // makes the state wanted here: an encrypted card in a category that says it is not protected.
    // The document must be closed before the bytes are changed.
    r.protectedFlag = 1;
    ASSERT_EQ(d.UpdateCategory(r), 1);
    d.Close();
    // Clear the category's flag on file only, as an interrupted change leaves it.
    Bytes raw = FileBytes();
    saltBefore = Bytes(raw.begin() + 752, raw.begin() + 760);
    const size_t catRecord = 844 + 252;  // Open is the second record
    // The category's protected flag begins 24 bytes into its record. It holds 1 in little-endian
    // order, so clearing the first byte clears the flag.
    raw[catRecord + 24] = 0;
    WriteFile(raw);
    ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
    ASSERT_EQ(d.CheckPassword(u"old"), 1);
    EXPECT_EQ(d.SetPassword(u"new", u"wrong"), 0);  // a wrong previous password changes nothing
    EXPECT_EQ(FileBytes(), raw);
    ASSERT_EQ(d.SetPassword(u"new", u"old"), 1);
    EXPECT_FALSE(d.IsLocked());
    // Read straight after the change and without another CheckPassword: the document itself has to
    // go over to the new key, or it could no longer read what it has just written.
    EXPECT_EQ(Read(d, cs), ds);
  }
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
  EXPECT_EQ(d.CheckPassword(u"old"), 0);
  ASSERT_EQ(d.CheckPassword(u"new"), 1);
  sb::CardRecord r;
  EXPECT_EQ(Read(d, cs, &r), ds);
  EXPECT_EQ(r.dataEncrypted, 1u);
  EXPECT_EQ(Read(d, co, &r), dopen);
  // The card was encrypted before the change. It comes out plain because the conversion goes by
  // the category's flag and not by what the card was, which also mends the mismatch made above.
  EXPECT_EQ(r.dataEncrypted, 0u);  // an unprotected category's card is stored plain
  const Bytes file = FileBytes();
  EXPECT_NE(Bytes(file.begin() + 752, file.begin() + 760), saltBefore);
}

TEST_F(StoreDocument, ConversionsRewriteLongRunsOfNeighbouringCardsWhole) {
  // 40 protected cards of about 9 KB side by side (more than one write's
  // worth), a plain card, then protected cards with and without data.
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"old"), sb::OpenResult::Created);
  const uint32_t safe = d.AddCategory(u"Safe", 502, 1, 1);
  const uint32_t open = d.AddCategory(u"Open", 502, 0, 1);
  std::vector<std::pair<uint32_t, Bytes>> cards;
  auto add = [&](uint32_t category, uint32_t i, size_t size) {
    Bytes data(size);
    // Each card starts a number sequence of its own, so no two hold the same bytes and a card's
    // data can be searched for in the file without meeting a neighbour's. Bits 16 to 23 are used
    // because the low bits of such a generator repeat after a few steps.
    uint32_t x = i * 2654435761u + 1;
    for (uint8_t& b : data) {
      x = x * 1103515245u + 12345u;
      b = static_cast<uint8_t>(x >> 16);
    }
    cards.emplace_back(Save(d, NewCard(category, u"card"), data), data);
    ASSERT_NE(cards.back().first, 0u);
  };
  for (uint32_t i = 0; i < 40; ++i) add(safe, i, 9000);
  add(open, 40, 100);
  add(safe, 41, 0);
  add(safe, 42, 50);
  // 70000 bytes are more than 64 KiB, so a single card is covered that does not fit a buffer of
  // that size, next to the long run of cards that do.
  add(safe, 43, 70000);
  // Whether the file holds a card's data as it is (plain).
  auto plainOnFile = [&](const Bytes& data) {
    const Bytes file = FileBytes();
    return std::search(file.begin(), file.end(), data.begin(), data.end()) != file.end();
  };
  // Reads every card through the document and compares the flag and the bytes on file with what
  // its category asks for. safePlain says whether the Safe category is unprotected at that step;
  // the open category's card must be plain at each one.
  auto check = [&](sb::WalletDocument& doc, bool safePlain, const char* step) {
    for (const auto& c : cards) {
      sb::CardRecord r;
      EXPECT_EQ(Read(doc, c.first, &r), c.second) << step << " card " << c.first;
      const bool isSafe = r.categoryId == safe;
      EXPECT_EQ(r.dataEncrypted, isSafe && !safePlain ? 1u : 0u) << step << " card " << c.first;
      // A search for an empty sequence succeeds in any file, so the card without data would always
      // count as plain. For that card only the flag is checked.
      if (!c.second.empty()) {
        EXPECT_EQ(plainOnFile(c.second), !isSafe || safePlain) << step << " card " << c.first;
      }
    }
  };
  check(d, false, "saved");
  // Each step starts from the file the step before has written: encrypted under a new key, then
  // plain, then encrypted again. An error in one is thus seen at once by check and named by its
  // step.
  ASSERT_EQ(d.SetPassword(u"new", u"old"), 1);
  check(d, false, "new password");
  ASSERT_EQ(d.SetProtection(safe, 0), 1);
  check(d, true, "protection off");
  ASSERT_EQ(d.SetProtection(safe, 1), 1);
  check(d, false, "protection on");
  d.Close();
  sb::WalletDocument e(Fs());
  ASSERT_EQ(e.Open(path_, u""), sb::OpenResult::Opened);
  ASSERT_EQ(e.CheckPassword(u"new"), 1);
  // A second document, which shares no memory with the first, reads the cards with a key made from
  // the password alone. This shows that the file is complete in itself.
  check(e, false, "reopened");
}

TEST_F(StoreDocument, SamePasswordAgainGivesANewSaltAndVerifier) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"pw"), sb::OpenResult::Created);
  const Bytes a = FileBytes();
  // The clock has not moved since the creation, so a salt made from the time alone would come out
  // the same. Salt (752 to 759) and verifier (816 to 831) must both change although the password
  // did not.
  ASSERT_EQ(d.SetPassword(u"pw", u"pw"), 1);  // same clock tick
  const Bytes b = FileBytes();
  EXPECT_NE(Bytes(a.begin() + 752, a.begin() + 760), Bytes(b.begin() + 752, b.begin() + 760));
  EXPECT_NE(Bytes(a.begin() + 816, a.begin() + 832), Bytes(b.begin() + 816, b.begin() + 832));
  EXPECT_EQ(d.CheckPassword(u"pw"), 1);
  EXPECT_EQ(d.SetPassword(u"", u"pw"), 0);  // a wallet always has a password
}

TEST_F(StoreDocument, FailedDecryptionKeepsThePreviousPasswordAndMarksTheHeader) {
  sbtest::MemFileSystem mfs;
  sb::WalletDocument d(mfs);
  ASSERT_EQ(d.Open(u"m.wal", u"old"), sb::OpenResult::Created);
  const uint32_t safe = d.AddCategory(u"Safe", 502, 1, 1);
  const Bytes data = CardItems(502, {u"v"});
  const uint32_t id = Save(d, NewCard(safe, u"s"), data);
  mfs.faults.failWritesAfter = mfs.faults.writes + 1;  // the header touch, then nothing
  EXPECT_EQ(d.SetPassword(u"new", u"old"), 0);
  // The limit is lifted only after the failure, so the checks below see what the failed change
  // left behind and are not themselves disturbed by it.
  mfs.faults.failWritesAfter = -1;
  const Bytes& b = mfs.Bytes(u"m.wal");
  EXPECT_EQ(Le32(b, 832), 0u);  // the marker write failed too: the header is as it was
  EXPECT_EQ(d.CheckPassword(u"old"), 1);
  EXPECT_EQ(Read(d, id), data);
  // A decryption that fails on a short data block marks the header.
  sbtest::MemFileSystem m2;
  sb::WalletDocument e(m2);
  ASSERT_EQ(e.Open(u"w.wal", u"old"), sb::OpenResult::Created);
  const uint32_t s2 = e.AddCategory(u"Safe", 502, 1, 1);
  Save(e, NewCard(s2, u"s"), data);
  // Two bytes less than the record promises make the failure one of reading. Writes still work
  // here, unlike in the first half, so the marks can reach the file and are expected in both
  // fields.
  m2.Bytes(u"w.wal").resize(m2.Bytes(u"w.wal").size() - 2);  // the data block is cut short
  EXPECT_EQ(e.SetPassword(u"new", u"old"), 0);
  EXPECT_EQ(Le32(m2.Bytes(u"w.wal"), 832), sb::REKEY_FAILED_MARK);
  EXPECT_EQ(Le32(m2.Bytes(u"w.wal"), 836), sb::REKEY_FAILED_MARK);
  // The failed change must leave the previous password in force in the header and in the document.
  // Taking the new one at this point would leave cards encrypted under a key that no password
  // leads to.
  EXPECT_EQ(e.CheckPassword(u"old"), 1);
  EXPECT_EQ(e.CheckPassword(u"new"), 0);
}

// ---- Damaged streams -------------------------------------------------------------------------

TEST_F(StoreDocument, DamagedStreamsEndTheWalkAndNeverReadPastTheFile) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"C", 502, 0, 1);
  const Bytes data = CardItems(502, {u"hello world"});
  const uint32_t a = Save(d, NewCard(cat, u"a"), data);
  const uint32_t b = Save(d, NewCard(cat, u"b"), data);
  d.Close();
  const Bytes good = FileBytes();
  // The header, the category, and the record and data of card a come before b. The damage below is
  // done relative to this offset.
  const size_t bRecord = 844 + 252 + 252 + data.size();

  // b's dataLength runs past the end of the file (4 GB): the walk ends after
  // b, and ReadCard gives what the file holds.
  Bytes huge = good;
  huge[bRecord + 68] = 0xFF; huge[bRecord + 69] = 0xFF; huge[bRecord + 70] = 0xFF; huge[bRecord + 71] = 0xFF;
  WriteFile(huge);
  ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
  sb::RecordList all;
  EXPECT_EQ(d.ListRecords(&all), 3u);
  // The record claims about 4 GB, but the length returned is what is left of the file, here the
  // data as saved. A buffer must not be sized by the claimed length alone.
  EXPECT_EQ(Read(d, b), data);
  EXPECT_EQ(d.AddCategory(u"hidden", 502, 0, 1), 0u);  // it would vanish inside b's data
  d.Close();
  EXPECT_EQ(FileBytes(), huge);

  // An unknown tag ends the stream; a partial record at the end is ignored.
  Bytes badTag = good;
  badTag[bRecord] = 0x11;
  WriteFile(badTag);
  ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
  EXPECT_EQ(d.ListRecords(&all), 2u);
  // A null record pointer asks only whether the card can be found. The answer is no, since the
  // walk stops at the unknown tag and takes nothing behind it for a record.
  EXPECT_EQ(d.GetCardRecord(b, nullptr), 0);
  EXPECT_EQ(Read(d, a), data);
  d.Close();
  Bytes partial = good;
  // One byte less than a whole record of 252. The walk has to check that the full record is there
  // before it reads fields from it.
  partial.resize(bRecord + 251);
  WriteFile(partial);
  ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
  EXPECT_EQ(d.ListRecords(&all), 2u);
  // Deleting a card whose data runs past the end removes it to the end of the file.
  d.Close();
  WriteFile(huge);
  ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened);
  EXPECT_EQ(d.DeleteRecord(b, sb::CARD_TAG), 1);
  // With the length cut to what the file holds, the removal takes b's record and all that follows
  // it. The file then ends where b began, and the category and card a stay.
  EXPECT_EQ(FileBytes().size(), bRecord);
}

// A card whose data runs past the end may go only when no record lies in
// what it would swallow: its bytes are searched for a tag 64 KiB at a
// time, and a tag across two such pieces is found too.
TEST_F(StoreDocument, ARemovalNeverSwallowsATagAcrossTheReadAheadBoundary) {
  sb::WalletDocument d(Fs());
  ASSERT_EQ(d.Open(path_, u"secret"), sb::OpenResult::Created);
  const uint32_t cat = d.AddCategory(u"C", 502, 0, 1);
  // Filler of one repeated byte cannot contain a tag by chance, so the first case has nothing to
  // find. Three times 64 KiB make the search go through more than one piece.
  const uint32_t card = Save(d, NewCard(cat, u"long"), Bytes(3 * 64 * 1024, 0x20));
  d.Close();
  const Bytes good = FileBytes();
  const size_t record = 844 + 252;
  // With the record at 1096 and its data at 1348, the second piece begins at 66884. The positions
  // in the table count from here, and a tag is four bytes long: at -4 it ends before the boundary,
  // at -3 its last byte lies behind it, at -1 its last three.
  const size_t boundary = record + 252 + 64 * 1024;  // where the second piece begins
  const struct {
    const char* what;
    long tagAt;  // from the boundary; none when 0
    int removed;
  } cases[] = {
      {"no record after it", 0, 1},
      {"a tag ending just before the boundary", -4, 0},
      {"a tag across the boundary by one byte", -3, 0},
      {"a tag across the boundary by three bytes", -1, 0},
      {"a tag just after the boundary", 1, 0},
  };
  for (const auto& c : cases) {
    Bytes b = good;
    // The false length makes the card claim everything up to the end of the file. Only then is the
    // search for a tag needed: a card with a true length says itself where the next record begins.
    sb::PutU32(&b[record + 68], 0xFFFFFFF0u);  // past the end of the file
    if (c.tagAt != 0) sb::PutU32(&b[boundary + c.tagAt], sb::CARD_TAG);
    WriteFile(b);
    ASSERT_EQ(d.Open(path_, u""), sb::OpenResult::Opened) << c.what;
    EXPECT_EQ(d.DeleteRecord(card, sb::CARD_TAG), c.removed) << c.what;
    d.Close();
    // A removal takes the file back to where the card's record began, 1096 bytes. A refusal has to
    // leave the length alone, since the tag found may be the start of a record that is still
    // wanted.
    EXPECT_EQ(FileBytes().size(), c.removed ? record : b.size()) << c.what;
  }
}

// ---- FileDigest ----------------------------------------------------------------------------------

TEST_F(StoreDocument, FileDigestOfAWholeFile) {
  UseHost();
  Bytes content(1500);
  // 1500 bytes are 23 blocks of 64 and 28 bytes over, so both the whole blocks and the remainder
  // at the end are covered.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i);
  WriteFile(content);
  uint8_t digest[16], want[16];
  std::u16string hex;
  ASSERT_EQ(sb::FileDigest(path_, digest, &hex), 1);
  sb::Md5Digest(content.data(), content.size(), want);
  EXPECT_EQ(Bytes(digest, digest + 16), Bytes(want, want + 16));
  ASSERT_EQ(hex.size(), 32u);
  WriteFile(Bytes({'a', 'b', 'c'}));
  ASSERT_EQ(sb::FileDigest(path_, digest, &hex), 1);
  EXPECT_EQ(hex, u"900150983cd24fb0d6963f7d28e17f72");
  WriteFile(Bytes());
  // An empty file is reported as a failure, although MD5 does have a value for no bytes. Callers
  // get the same 0 as for a missing file and must not use the digest then.
  EXPECT_EQ(sb::FileDigest(path_, digest, &hex), 0);
  EXPECT_EQ(sb::FileDigest((dir_ / "missing").u16string(), digest, &hex), 0);
}

}  // namespace
