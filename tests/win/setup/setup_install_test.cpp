// Installing and removing for real: the installer host and the program run
// as processes on a device root of the test's own, against the real
// registry of the test prefix.
#include <windows.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/wide.h"
#include "setup/setup_resource.h"
#include "store/wallet_document.h"
#include "tests/win/harness/ui_harness.h"
#include "tests/win/setup/setup_fixture.h"

namespace sbsetuptest {
namespace {

// Names relative to the program folder: each test joins them to device_.ProgramFolder(), expecting
// all three after an install or a refused removal and none after a completed one.
const wchar_t* const kInstalledFiles[] = {L"safebindermax.exe", L"safebindermaxres.dll", L"safebindermaxsetup.dll"};

// Matches a part of the box's text, so a caller passes one telling phrase and other wording around
// it does no harm.
bool Shows(HWND box, const wchar_t* text) {
  return sb::uitest::DialogStaticTexts(box).find(text) != std::wstring::npos;
}

// A person at the installer: continues the welcome screen, reads the
// messages, and answers the removal question with `removal` (IDYES, IDNO).
std::function<int(HWND)> Person(int removal) {
  // The order decides the answer: the welcome screen is known by its Continue control, the removal
  // question by its words, and whatever is left counts as a message to be closed with OK.
  // `removal` is captured by value because the returned function outlives this call.
  return [removal](HWND box) -> int {
    if (GetDlgItem(box, IDC_SETUP_CONTINUE)) return IDC_SETUP_CONTINUE;
    if (Shows(box, L"Continue with removing this program?")) return removal;
    return IDOK;
  };
}

// What one run of the installer left to check. exitCode stays -1 when the process did not start,
// which matches none of the codes the tests expect (0, 1 and 2).
struct InstallerRun {
  long exitCode;
  std::vector<std::wstring> seen;
};

// Runs the installer to its end, answering its boxes as Person does, and gathers the texts it
// showed in run.seen. `removal` matters to a run that puts the removal question, so install runs
// leave it at its default.
InstallerRun RunInstaller(const std::wstring& command, int removal = IDYES) {
  Process p(BinDir() + L"\\safebinder-install.exe", command);
  InstallerRun run{-1, {}};
  // EXPECT and a plain return, not ASSERT: gtest's ASSERT macros return without a value, which a
  // function returning InstallerRun cannot do.
  EXPECT_TRUE(p.started());
  if (!p.started()) return run;
  AnswerProcess(p, Person(removal), [&] { return !p.Running(); }, 30000, &run.seen);
  run.exitCode = p.WaitExit(5000);
  return run;
}

// True when one of the gathered texts contains `text`. A run that showed nothing gives false, so
// an EXPECT_FALSE on this also passes for a silent run; the tests pair it with the exit code.
bool Seen(const InstallerRun& run, const wchar_t* text) {
  for (const std::wstring& s : run.seen)
    if (s.find(text) != std::wstring::npos) return true;
  return false;
}

// What CountWallet could read. The defaults are the answer for a wallet that did not open, so
// check `opened` before taking a count of 0 for an empty wallet.
struct WalletCounts {
  bool opened = false;
  bool password = false;
  uint32_t categories = 0;
  uint32_t cards = 0;
  sb::SecuritySettings security;
};

// Opens the wallet with an empty password and tries the real one as a separate step, so a wrong
// password shows as opened but not password. Any result but Opened counts as a failure, Created
// included: a wallet made by this very call must not pass for one the installer placed.
WalletCounts CountWallet(const std::wstring& path, const wchar_t* password) {
  WalletCounts c;
  sb::WalletDocument doc;
  c.opened = doc.Open(sb::ToU(path), u"") == sb::OpenResult::Opened;
  if (!c.opened) return c;
  c.password = doc.CheckPassword(sb::ToU(password)) == 1;
  doc.CountRecords(&c.categories, &c.cards);
  doc.GetSettings(&c.security, nullptr, nullptr);
  doc.Close();
  return c;
}

// Gives each test a registry without the program's keys. gtest builds a new fixture per test and
// calls SetUp after the members exist, so registry_ is constructed before the keys are deleted.
// Members go in reverse order, device_ first and registry_ last; keep that in mind before
// reordering them.
class SetupInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both roots, as the tests later check both for kMakerKey: a key left by an earlier run would
    // make a removal look incomplete.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) DeleteKeyTree(root, kMakerKey);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kAppsRecordKey);
  }
  // The path where the sample wallet is expected, and also the exact text expected in the "File"
  // value, so both checks follow one definition.
  std::wstring Sample() const { return device_.Documents() + L"\\SampleWallet.wal"; }
  RegistrySnapshot registry_;
  DeviceRoot device_;
};

// Calls the installer's init hook in the test's own process while a copy of the program runs, and
// measures when the welcome screen comes up.
TEST_F(SetupInstallTest, InstallingWhileTheProgramRunsClosesItAndGoesOnAfterTheWait) {
  MarkProgramRunBefore();
  Process program(BinDir() + L"\\safebindermax.exe", L"");
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(AnswerProcess(
      program, [](HWND) { return IDOK; },
      [&] { return !WindowsOf(program.pid(), L"SafebinderMax.Core").empty(); }, 20000))
      << "the program's main window did not appear";

  Hooks hooks;
  ASSERT_NE(hooks.installInit, nullptr);
  // Unsigned subtraction keeps the time right even if the tick count wraps: from 0xFFFFFF00 to
  // 0x00000500 gives 0x600, 1536 ms, inside the range checked below.
  const DWORD start = GetTickCount();
  DWORD shownAfter = 0;
  bool programEndedFirst = false;
  // Set up before installInit, which does not return until its welcome screen is answered. Both
  // values are taken inside the callback, before Continue is pressed, so they tell how things
  // stood when the screen appeared. If it never appears, shownAfter stays 0 and the lower bound
  // fails.
  sb::uitest::DialogAnswerer answers;
  answers.OnText(L"Language:", [&](HWND dlg) {
    shownAfter = GetTickCount() - start;
    programEndedFirst = !program.Running();
    sb::uitest::PressButton(dlg, IDC_SETUP_CONTINUE);
  });
  EXPECT_EQ(hooks.installInit(nullptr, TRUE, TRUE, L""), INSTALL_INIT_CONTINUE);
  EXPECT_GE(shownAfter, 1450u);
  EXPECT_LT(shownAfter, 6000u);
  EXPECT_TRUE(programEndedFirst) << "the running copy was asked to close and ended within the wait";
  EXPECT_EQ(program.WaitExit(10000), 0);
  // Expected after the init hook alone, with no copy made yet. That is why a run whose copy fails
  // has this value to take back.
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kProgramKey, L"File"), Sample());
}

// Follows an install through to use: the files, the sample's contents, the registry values, and
// then the installed program opening the sample by itself.
TEST_F(SetupInstallTest, InstallPlacesTheProgramAndTheProgramOpensTheSample) {
  InstallerRun install = RunInstaller(L"install");
  EXPECT_EQ(install.exitCode, 0);
  EXPECT_TRUE(Seen(install, L"Language:")) << "the welcome screen";
  EXPECT_TRUE(Seen(install, L"Installation of Safebinder Max is complete."));
  for (const wchar_t* f : kInstalledFiles) EXPECT_TRUE(FileExists(device_.ProgramFolder() + L"\\" + f)) << f;
  WalletCounts sample = CountWallet(Sample(), L"sample");
  EXPECT_TRUE(sample.opened);
  EXPECT_TRUE(sample.password);
  EXPECT_EQ(sample.categories, 4u);
  EXPECT_EQ(sample.cards, 5u);
  EXPECT_EQ(sample.security.idleLockOn, 1u) << "the sample locks itself when left idle";
  EXPECT_EQ(sample.security.idleMinutes, 20u);
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kProgramKey, L"File"), Sample());
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kAppsRecordKey, L"InstlDir"), device_.ProgramFolder());

  // The installed program, started without a wallet named, opens the sample
  // (after the first-run messages of a fresh device).
  Process program(device_.ProgramFolder() + L"\\safebindermax.exe", L"");
  ASSERT_TRUE(program.started());
  // Waits for the main window and for the sample to be in use, since the window alone would not
  // show which wallet, if any, was opened.
  EXPECT_TRUE(AnswerProcess(
      program, [](HWND) { return IDOK; },
      [&] { return !WindowsOf(program.pid(), L"SafebinderMax.Core").empty() && InUse(Sample()); }, 20000))
      << "the program did not open the sample wallet";
  // Posted, not sent, so the test does not block inside the program's close handling; WaitExit
  // below puts the limit on it.
  for (HWND main : WindowsOf(program.pid(), L"SafebinderMax.Core")) PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitExit(15000), 0);
}

// A plain file where the program folder goes: the copy cannot happen, so
// nothing the run wrote may stay, least of all a "File" naming a sample
// wallet that was never placed.
TEST_F(SetupInstallTest, AnInstallWhoseCopyFailsStopsAndTakesBackWhatItWrote) {
  // The parent folder has to exist before CreateFileW can put a plain file under the program
  // folder's own name.
  CreateDirectoryW((device_.path() + L"\\Program Files").c_str(), nullptr);
  HANDLE f = CreateFileW(device_.ProgramFolder().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  InstallerRun install = RunInstaller(L"install");
  EXPECT_EQ(install.exitCode, 1);
  EXPECT_TRUE(Seen(install, L"Language:")) << "the welcome screen came first";
  EXPECT_FALSE(Seen(install, L"Installation of Safebinder Max is complete."));
  EXPECT_FALSE(FileExists(Sample()));
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kProgramKey, L"File"), L"");
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) EXPECT_FALSE(KeyExists(root, kMakerKey));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppsRecordKey));
  // The obstacle is the test's file and not something the run wrote, so taking back must leave it,
  // still a file and not a folder.
  DWORD a = GetFileAttributesW(device_.ProgramFolder().c_str());
  EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) << "the file in the way stays";
  DeleteFileW(device_.ProgramFolder().c_str());
}

// Installs with the program folder as the package, so source and target are the same files. A copy
// that emptied its target before reading would leave a size of 0, hence the comparison with the
// size before and the check for more than 0.
TEST_F(SetupInstallTest, InstallingAgainFromTheProgramFolderKeepsItsFilesWhole) {
  ASSERT_EQ(RunInstaller(L"install").exitCode, 0);
  const std::wstring exe = device_.ProgramFolder() + L"\\safebindermax.exe";
  WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
  ASSERT_TRUE(GetFileAttributesExW(exe.c_str(), GetFileExInfoStandard, &before));
  // Quoted because the path runs through "Program Files", whose space would otherwise split the
  // argument.
  InstallerRun again = RunInstaller(L"install --package \"" + device_.ProgramFolder() + L"\"");
  EXPECT_EQ(again.exitCode, 0);
  ASSERT_TRUE(GetFileAttributesExW(exe.c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(after.nFileSizeLow, before.nFileSizeLow);
  EXPECT_GT(after.nFileSizeLow, 0u);
  EXPECT_TRUE(CountWallet(Sample(), L"sample").password) << "the sample placed before stays the installer's";
  // The sample going with this removal shows that the second install still counted it as the
  // installer's own and not as a wallet of the user's.
  EXPECT_EQ(RunInstaller(L"uninstall").exitCode, 0);
  EXPECT_FALSE(FileExists(Sample()));
}

// A refusal has its own exit code, 2, apart from 0 for done and 1 for failed, and must leave
// files, sample and keys as they were.
TEST_F(SetupInstallTest, AnsweringNoToTheRemovalLeavesEverythingInPlace) {
  ASSERT_EQ(RunInstaller(L"install").exitCode, 0);
  InstallerRun removal = RunInstaller(L"uninstall", IDNO);
  EXPECT_EQ(removal.exitCode, 2);
  EXPECT_TRUE(Seen(removal, L"Continue with removing this program?"));
  EXPECT_FALSE(Seen(removal, L"Uninstallation complete."));
  for (const wchar_t* f : kInstalledFiles) EXPECT_TRUE(FileExists(device_.ProgramFolder() + L"\\" + f)) << f;
  EXPECT_TRUE(FileExists(Sample()));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kProgramKey));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAppsRecordKey));
}

// Removal takes the program, its keys and an untouched sample; a sample the
// user changed and every other wallet stay.
TEST_F(SetupInstallTest, RemovalTakesTheProgramAndItsKeysButNoWalletOfTheUsers) {
  struct Case {
    const char* name;
    bool changeSample;
  };
  // Both cases share one fixture, so the second install starts from what the first removal and the
  // deletions at the end of the loop left behind.
  for (Case c : {Case{"untouched sample", false}, Case{"changed sample", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunInstaller(L"install").exitCode, 0);
    const std::wstring mine = device_.Documents() + L"\\Mine.wal";
    {
      // The inner braces end the document's life before the uninstaller runs, so the test itself
      // does not hold the wallet then. The same goes for the sample below.
      sb::WalletDocument doc;
      ASSERT_EQ(doc.Open(sb::ToU(mine), u"pw"), sb::OpenResult::Created);
    }
    if (c.changeSample) {
      sb::WalletDocument doc;
      ASSERT_EQ(doc.Open(sb::ToU(Sample()), u""), sb::OpenResult::Opened);
      ASSERT_NE(doc.AddCategory(u"Mine", 500, 0, 1), 0u);
    }
    InstallerRun removal = RunInstaller(L"uninstall", IDYES);
    EXPECT_EQ(removal.exitCode, 0);
    EXPECT_TRUE(Seen(removal, L"Uninstallation complete."));
    for (const wchar_t* f : kInstalledFiles) EXPECT_FALSE(FileExists(device_.ProgramFolder() + L"\\" + f)) << f;
    EXPECT_FALSE(FileExists(device_.ProgramFolder())) << "the emptied program folder goes";
    EXPECT_EQ(FileExists(Sample()), c.changeSample);
    EXPECT_TRUE(FileExists(mine));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) EXPECT_FALSE(KeyExists(root, kMakerKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppsRecordKey));
    // Clears both wallets for the next round: Mine.wal must be absent for Open to report Created
    // again, and a changed sample must not meet the next install.
    DeleteFileW(Sample().c_str());
    DeleteFileW(mine.c_str());
  }
}

// The installed program running during the removal: it is asked to close
// after the Yes, so its files go and it writes no keys after they went.
TEST_F(SetupInstallTest, RemovingWhileTheProgramRunsClosesItFirst) {
  ASSERT_EQ(RunInstaller(L"install").exitCode, 0);
  MarkProgramRunBefore();
  Process program(device_.ProgramFolder() + L"\\safebindermax.exe", L"");
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(AnswerProcess(
      program, [](HWND) { return IDCANCEL; },
      [&] { return !WindowsOf(program.pid(), L"SafebinderMax.Core").empty(); }, 20000))
      << "the program's main window did not appear";
  // The program is left running on purpose. Windows does not delete the file of a running
  // executable, so the removal can succeed only if the program ends first.
  InstallerRun removal = RunInstaller(L"uninstall", IDYES);
  EXPECT_EQ(removal.exitCode, 0);
  EXPECT_TRUE(Seen(removal, L"Uninstallation complete."));
  EXPECT_EQ(program.WaitExit(5000), 0) << "the program ended before its files went";
  for (const wchar_t* f : kInstalledFiles) EXPECT_FALSE(FileExists(device_.ProgramFolder() + L"\\" + f)) << f;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) EXPECT_FALSE(KeyExists(root, kMakerKey));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppsRecordKey));
}

// A program file that cannot go (held open): the removal says so instead of
// "complete", exits 1 and keeps its record and keys, so it can run again.
TEST_F(SetupInstallTest, AFileThatCannotBeRemovedKeepsTheRecordForASecondRemoval) {
  ASSERT_EQ(RunInstaller(L"install").exitCode, 0);
  const std::wstring exe = device_.ProgramFolder() + L"\\safebindermax.exe";
  // Share mode 0 refuses every other open, deletion included, for as long as the handle is held.
  // It is closed before the second removal, which then finds nothing in its way.
  HANDLE held = CreateFileW(exe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  InstallerRun removal = RunInstaller(L"uninstall", IDYES);
  CloseHandle(held);
  EXPECT_EQ(removal.exitCode, 1);
  EXPECT_TRUE(Seen(removal, L"Safebinder Max was not removed")) << "the screen says what happened";
  EXPECT_FALSE(Seen(removal, L"Uninstallation complete."));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAppsRecordKey));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kProgramKey));
  EXPECT_TRUE(FileExists(Sample()));
  InstallerRun again = RunInstaller(L"uninstall", IDYES);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(Seen(again, L"Uninstallation complete."));
  EXPECT_FALSE(FileExists(exe));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppsRecordKey));
}

// SetUp has removed the keys and nothing is installed here, so the run must end with 1 and without
// a single box: no question and no message.
TEST_F(SetupInstallTest, RemovingWhatIsNotInstalledSaysSoAndAsksNothing) {
  InstallerRun removal = RunInstaller(L"uninstall");
  EXPECT_EQ(removal.exitCode, 1);
  EXPECT_TRUE(removal.seen.empty());
}

}  // namespace
}  // namespace sbsetuptest
