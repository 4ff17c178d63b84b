// Runs safebinder-cli in-process against wallets in a temporary folder, with
// a scripted environment and no terminal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "json_value.h"

namespace sbtest {

// rc starts at -1, which is neither success (0) nor one of the failure statuses 1 to 4, so a
// result that was never filled in cannot pass for either.
struct CliResult {
  int rc = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two random numbers in the folder name keep tests that run at the same time out of each
    // other's wallets.
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("sb_cli_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    wallet_ = Path("w.wal");
    // Looks in env_ at the time of the call, so a test can change variables between runs and the
    // machine's real environment has no influence.
    host_.getEnv = [this](const char* name, sb::SecureBytes* v) {
      auto it = env_.find(name);
      if (it == env_.end()) return false;
      v->assign(it->second.begin(), it->second.end());
      return true;
    };
    // Fails like a prompt without a terminal, so a command has to get its passwords another way,
    // such as --password-stdin.
    host_.readHidden = [](const std::string&, sb::SecureBytes*) { return false; };
  }
  void TearDown() override {
    // With an error code a failed removal does not throw, so leftover files cannot fail a test
    // that has already passed.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Gives the path as UTF-8, which ReadFile and WriteFile turn back with u8path, so names outside
  // ASCII survive on Windows too.
  std::string Path(const std::string& name) const { return (dir_ / name).u8string(); }

  CliResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    // New streams for each run: input that a command leaves unread is not seen by the next one.
    std::istringstream in(input);
    std::ostringstream out, err;
    CliResult r;
    r.rc = sb::cli::RunCli(args, in, out, err, host_);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  // Runs with the passwords given one per line on standard input.
  CliResult RunPw(std::vector<std::string> args, const std::string& passwords) {
    args.push_back("--password-stdin");
    return Run(args, passwords);
  }

  // A wallet with password "secret".
  void CreateWallet() {
    CliResult r = RunPw({"create", wallet_}, "secret\nsecret\n");
    // A failed ASSERT leaves only this helper; the calling test carries on unless it checks for
    // the failure itself.
    ASSERT_EQ(r.rc, 0) << r.err;
  }
  uint32_t AddCategory(const std::string& name, bool isProtected = false, const std::string& type = "500") {
    std::vector<std::string> a = {"add-category", wallet_, "--name", name, "--type", type};
    if (isProtected) a.push_back("--protected");
    CliResult r = Run(a);
    EXPECT_EQ(r.rc, 0) << r.err;
    // The command prints the new id, and stoul stops at the line end behind it.
    return static_cast<uint32_t>(std::stoul(r.out));
  }
  uint32_t AddCard(uint32_t category, const std::string& name, const std::vector<std::string>& extra,
                   const std::string& passwords = "") {
    std::vector<std::string> a = {"add-card", wallet_, "--category", std::to_string(category), "--type", "500",
                                  "--name", name};
    a.insert(a.end(), extra.begin(), extra.end());
    CliResult r = passwords.empty() ? Run(a) : RunPw(a, passwords);
    EXPECT_EQ(r.rc, 0) << r.err;
    // After a failure the output need not hold a number, on which stoul would throw, so 0 is
    // returned instead.
    return r.rc == 0 ? static_cast<uint32_t>(std::stoul(r.out)) : 0;
  }

  static JsonValue ParseJson(const std::string& text) {
    JsonValue v;
    JsonParser p(text);
    EXPECT_TRUE(p.Parse(&v)) << "not JSON: " << text;
    return v;
  }
  std::string ReadFile(const std::string& path) const {
    std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& path, const std::string& bytes) const {
    std::ofstream f(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  // The UTF-16LE bytes of an ASCII text, to look for it in a raw file.
  static std::string Utf16Bytes(const std::string& ascii) {
    std::string s;
    for (char c : ascii) {
      s.push_back(c);
      s.push_back('\0');
    }
    return s;
  }
  // One line on standard error: the failure message, with a failure status
  // (which one is the exit status table's test).
  static void ExpectOneLineError(const CliResult& r, const std::string& part) {
    EXPECT_GE(r.rc, 1);
    EXPECT_LE(r.rc, 4);
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    // Must come before the next check: for an empty string size() - 1 wraps to npos, which is also
    // what find returns, and the two would match. Otherwise equality means that the first line
    // break is the last character.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }

  std::filesystem::path dir_;
  std::string wallet_;
  std::map<std::string, std::string> env_;
  sb::cli::CliHost host_;
};

}  // namespace sbtest
