// The real safebinder-cli killed (SIGKILL) at random moments of a password
// change, a protection change and an add into a protected category: the
// wallet always opens as it was before or after, and neither it nor its
// journal ever holds plaintext of a protected card.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/wallet_document.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Card data whose first bytes say which card's secret it is.
Bytes Secret(uint32_t i) {
  char head[32];
  std::snprintf(head, sizeof head, "PIN-%05u-secret-", i);
  Bytes b(head, head + 16);
  b.resize(1500, static_cast<uint8_t>('a' + i % 26));
  return b;
}

// Every card of the wallet with its data, as one password opens it; empty
// when neither opens it.
std::string Contents(const fs::path& wallet, int* password) {
  const std::u16string passwords[] = {u"secret", u"changed"};
  for (int p = 0; p < 2; ++p) {
    sb::WalletDocument doc;
    if (doc.Open(wallet.u16string(), u"") != sb::OpenResult::Opened) return std::string();
    if (!doc.CheckPassword(passwords[p])) continue;
    std::string out;
    doc.ForEachCard([&](const sb::CardRecord& r, const sb::SecureBytes* data) {
      out += std::to_string(r.id) + ":" + std::to_string(r.categoryId) + ":" + std::to_string(r.dataEncrypted) + ":";
      if (data) out.append(data->begin(), data->end());
      out += "|";
      return true;
    });
    std::vector<sb::CategoryRecord> cats;
    doc.ListCategories(&cats);
    for (const auto& c : cats) out += "cat" + std::to_string(c.id) + ":" + std::to_string(c.protectedFlag) + "|";
    *password = p;
    return out;
  }
  return std::string();
}

class Kill : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sbkill_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    wallet_ = dir_ / "w.wal";
    // A wallet large enough that each change takes a while.
    sb::WalletDocument doc;
    ASSERT_EQ(doc.Open(wallet_.u16string(), u"secret"), sb::OpenResult::Created);
    vault_ = doc.AddCategory(u"Vault", 1, 1, 1);
    plain_ = doc.AddCategory(u"Plain", 1, 0, 1);
    for (uint32_t i = 0; i < 400; ++i) {
      sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
      r.categoryId = i % 2 ? vault_ : plain_;
      r.cardTypeKey = 1;
      const Bytes data = Secret(i);
      r.dataLength = static_cast<uint32_t>(data.size());
      ASSERT_NE(doc.SaveCard(r, data.data()), 0u);
    }
    doc.Close();
    original_ = ReadAll(wallet_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the command with `input` on stdin; kills it after `delay` unless
  // negative. Returns the exit status, or -1 when killed.
  int RunCli(const std::vector<std::string>& args, const std::string& input, std::chrono::microseconds delay) {
    int in[2];
    if (::pipe(in) != 0) return -2;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::close(in[0]);
      ::close(in[1]);
      std::vector<char*> argv;
      std::string bin = SB_CLI_BIN;
      argv.push_back(&bin[0]);
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    if (::write(in[1], input.data(), input.size()) < 0) {
      // The child may already be gone.
    }
    ::close(in[1]);
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Kills the command at random moments of its run; each time the wallet
  // must hold no plaintext of a protected card and open as before or after.
  void Sweep(const std::vector<std::string>& args, const std::string& input, const std::vector<uint32_t>& secrets) {
    fs::copy_file(wallet_, dir_ / "keep.wal", fs::copy_options::overwrite_existing);
    int pw = -1;
    const std::string before = Contents(wallet_, &pw);
    ASSERT_FALSE(before.empty());
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCli(args, input, std::chrono::microseconds(-1)), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    const std::string after = Contents(wallet_, &pw);
    std::mt19937 rng(12345);
    int cut = 0;
    for (int round = 0; round < 30; ++round) {
      fs::copy_file(dir_ / "keep.wal", wallet_, fs::copy_options::overwrite_existing);
      fs::remove(fs::path(wallet_.string() + "-journal"));
      const auto delay = std::chrono::microseconds(rng() % (took.count() + 1));
      if (RunCli(args, input, delay) == -1) ++cut;
      for (const fs::path& f : {wallet_, fs::path(wallet_.string() + "-journal")}) {
        const Bytes b = ReadAll(f);
        for (uint32_t i : secrets) {
          const Bytes secret = Secret(i);
          const Bytes needle(secret.begin(), secret.begin() + 16);
          EXPECT_EQ(std::search(b.begin(), b.end(), needle.begin(), needle.end()), b.end())
              << f << " holds card " << i << "'s secret after a kill at " << delay.count() << " us";
        }
      }
      const std::string now = Contents(wallet_, &pw);
      EXPECT_TRUE(now == before || now == after) << "kill at " << delay.count() << " us of " << took.count();
    }
    std::printf("%s: %d of 30 runs killed part-way (a run takes %lld us)\n", args[0].c_str(), cut,
                static_cast<long long>(took.count()));
  }

  std::vector<uint32_t> VaultCards() const {
    std::vector<uint32_t> v;
    for (uint32_t i = 1; i < 400; i += 2) v.push_back(i);
    return v;
  }

  fs::path dir_, wallet_;
  uint32_t vault_ = 0, plain_ = 0;
  Bytes original_;
};

TEST_F(Kill, PasswordChange) {
  Sweep({"passwd", wallet_.string(), "--password-stdin"}, "secret\nchanged\nchanged\n", VaultCards());
}

TEST_F(Kill, ProtectionOn) {
  // The plain category's cards are plain before; the protected ones never are.
  Sweep({"protect", wallet_.string(), std::to_string(plain_), "on", "--password-stdin"}, "secret\n", VaultCards());
}

TEST_F(Kill, AddIntoAProtectedCategory) {
  Sweep({"add-card", wallet_.string(), "--category", std::to_string(vault_), "--type", "500", "--name", "New",
         "--set", "502=PIN-99999-secret-", "--password-stdin"},
        "secret\n", VaultCards());
}

}  // namespace
