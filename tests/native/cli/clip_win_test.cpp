// clip in the Windows build: the value on the Win32 clipboard, cleared after
// --seconds, and left alone when another program replaced it.
#include <windows.h>

#include <thread>

#include "cli/platform.h"
#include "cli_harness.h"

namespace sbtest {
namespace {

std::string Clipboard() {
  sb::SecureBytes text;
  if (!sb::cli::HostClipboardGet(&text)) return "(none)";
  return std::string(text.begin(), text.end());
}

void PutOther(const std::string& text) {
  std::string error;
  ASSERT_TRUE(sb::cli::HostClipboardPut(sb::SecureBytes(text.begin(), text.end()), &error)) << error;
}

class ClipWin : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    host_ = sb::cli::SystemHost();
    CreateWallet();
    AddCard(AddCategory("Vault", true), "Visa", {"--set", "503=9876 pin"}, "secret\n");
  }
};

TEST_F(ClipWin, TheValueIsThereUntilItsTimeIsUpUnlessReplaced) {
  PutOther("before");
  // The clearing is checked from a second thread while clip waits.
  std::string during;
  std::thread look([&] {
    Sleep(400);
    during = Clipboard();
  });
  CliResult r = RunPw({"clip", wallet_, "Vault/Visa", "--seconds", "1"}, "secret\n");
  look.join();
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(during, "9876 pin");
  EXPECT_EQ(Clipboard(), "(none)");
  EXPECT_EQ(r.out.find("9876"), std::string::npos) << r.out;

  std::thread replace([] {
    Sleep(400);
    PutOther("text of another program");
  });
  r = RunPw({"clip", wallet_, "Vault/Visa", "--seconds", "1"}, "secret\n");
  replace.join();
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Clipboard(), "text of another program");
  EXPECT_NE(r.out.find("left as it is"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace sbtest
