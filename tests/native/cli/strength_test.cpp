// estimate, and the warning create and passwd give about a weak new password.
#include "cli/strength.h"
#include "cli_harness.h"

namespace sbtest {
namespace {

using Strength = CliTest;

// The weak flag must match exactly, while the score only has to fall within a range, which leaves
// the estimator room to shift by a step.
TEST_F(Strength, EstimateRanksPasswordsByHowTheyAreGuessed) {
  // Both score bounds are inclusive; equal bounds, as in 4, 4, demand that exact score.
  struct Case {
    const char* password;
    bool weak;
    int minScore, maxScore;
  };
  const Case cases[] = {
      {"Password1", true, 0, 0},  // a common password with the usual digit
      {"qwertyuiop", true, 0, 1},  // a keyboard row, long as it is
      {"19/07/1969", true, 0, 1},  // a date
      {"correct horse battery staple", false, 3, 4},
      {"k#8Tz!q2@Lm9$wX4", false, 4, 4},
  };
  for (const Case& c : cases) {
    CliResult r = Run({"estimate", "--json", "--stdin"}, std::string(c.password) + "\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    JsonValue v = ParseJson(r.out);
    EXPECT_EQ(v["weak"].b, c.weak) << c.password << " " << r.out;
    EXPECT_GE(v["score"].n, c.minScore) << c.password;
    EXPECT_LE(v["score"].n, c.maxScore) << c.password;
    // The report must not echo the password it was given.
    EXPECT_EQ(r.out.find(c.password), std::string::npos);
  }
  CliResult text = Run({"estimate", "--stdin"}, "Password1\n");
  EXPECT_NE(text.out.find("Strength: very weak"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("MD5"), std::string::npos) << text.out;
  // Empty input is an error, not a password of no characters to be rated.
  EXPECT_EQ(Run({"estimate", "--stdin"}, "").rc, 1);
}

// The three commands form a chain: each passwd reads the password the step before it set, then the
// new one twice. Reordering them would break the old passwords.
TEST_F(Strength, CreateAndPasswdWarnAboutAWeakNewPasswordOnce) {
  CliResult weak = RunPw({"create", wallet_}, "secret\nsecret\n");
  ASSERT_EQ(weak.rc, 0) << weak.err;
  EXPECT_NE(weak.err.find("warning: the new password is"), std::string::npos) << weak.err;
  // The first and last positions agree only if the word does not occur a second time.
  EXPECT_EQ(weak.err.find("MD5"), weak.err.rfind("MD5")) << "why it matters, said once";
  CliResult strong = RunPw({"passwd", wallet_}, "secret\nk#8Tz!q2@Lm9$wX4\nk#8Tz!q2@Lm9$wX4\n");
  ASSERT_EQ(strong.rc, 0) << strong.err;
  EXPECT_TRUE(strong.err.empty()) << strong.err;
  CliResult again = RunPw({"passwd", wallet_}, "k#8Tz!q2@Lm9$wX4\npassword\npassword\n");
  ASSERT_EQ(again.rc, 0) << again.err;
  EXPECT_NE(again.err.find("warning: the new password is very weak"), std::string::npos) << again.err;
}

}  // namespace
}  // namespace sbtest
