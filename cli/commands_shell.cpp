// shell (or open): one wallet, its password asked once, then commands without
// the wallet argument until "exit" or the end of input. The password is kept
// only in a wiping buffer and forgotten after the idle time (the wallet's
// own idle-lock minutes, or --idle), when it is asked again. The history
// keeps no values: --set's and --notes' are masked before a line is kept.
#include <istream>
#include <ostream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/text.h"

namespace sb {
namespace cli {
namespace {

constexpr size_t kMaxLineBytes = 8192;

// Splits a line as a POSIX shell splits words: blanks separate, single
// quotes keep everything, double quotes keep all but \" and \\, a backslash
// outside quotes keeps the next character.
bool SplitLine(const std::string& line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const size_t end = line.find('\'', i + 1);
      if (end == std::string::npos) return *error = "a quote (') is not closed", false;
      word.append(line, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return *error = "a quote (\") is not closed", false;
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
        word.push_back(line[i]);
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      word.push_back(line[++i]);
    } else {
      word.push_back(c);
    }
  }
  if (inWord) words->push_back(word);
  return true;
}

std::string Quote(const std::string& w) {
  if (!w.empty() && w.find_first_of(" \t'\"\\") == std::string::npos) return w;
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The line as the history keeps it: values of --set and --notes masked.
std::string HistoryLine(const std::vector<std::string>& words) {
  std::string line;
  bool maskNext = false, setNext = false;
  for (const std::string& w : words) {
    std::string shown = w;
    if (maskNext) shown = "*****";
    if (setNext) shown = w.substr(0, w.find('=')) + "=*****";
    if (w.rfind("--set=", 0) == 0) shown = "--set=" + w.substr(6, w.find('=', 6) - 6) + "=*****";
    if (w.rfind("--notes=", 0) == 0) shown = "--notes=*****";
    maskNext = w == "--notes";
    setNext = w == "--set";
    line += (line.empty() ? "" : " ") + Quote(shown);
  }
  return line;
}

// One line of standard input, kept out of library buffers that would not be wiped.
bool ReadLine(std::istream& in, SecureBytes* line) {
  line->clear();
  bool any = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') break;
    if (line->size() < kMaxLineBytes) line->push_back(static_cast<uint8_t>(c));
  }
  return any;
}

class Session {
 public:
  Session(Context& ctx, const std::string& wallet) : ctx_(ctx), wallet_(wallet) {
    // The password the session keeps is given to each command as if from
    // the environment; a password asked again never comes from the real
    // environment, or the idle lock would unlock itself.
    inner_ = ctx.host;
    inner_.getEnv = [this](const char* name, SecureBytes* v) {
      if (std::string(name) != "SAFEBINDER_PASSWORD") return ctx_.host.getEnv && ctx_.host.getEnv(name, v);
      if (!unlocked_) return false;
      *v = kept_;
      return true;
    };
    asking_ = ctx.host;
    asking_.getEnv = [this](const char* name, SecureBytes* v) {
      if (std::string(name) == "SAFEBINDER_PASSWORD") return false;
      return ctx_.host.getEnv && ctx_.host.getEnv(name, v);
    };
  }
  ~Session() { Lock(); }

  // Reads and checks the password; the wrong one's status is returned.
  int Unlock(bool first) {
    Context c(first ? ctx_.host : asking_, ctx_.in, ctx_.out, ctx_.err, ctx_.args.Has("--password-stdin"));
    WalletDocument doc;
    if (!OpenExisting(c, wallet_, &doc, true)) return c.failStatus;
    if (first) IdleFrom(&doc);
    if (!RequireKey(c, &doc)) return c.failStatus;
    std::string utf8 = Utf16ToUtf8(c.current.text());
    kept_.assign(utf8.begin(), utf8.end());
    WipeMemory(&utf8[0], utf8.size());
    unlocked_ = true;
    Touch();
    return kExitDone;
  }
  void Lock() {
    kept_.clear();
    kept_.shrink_to_fit();
    unlocked_ = false;
  }
  bool unlocked() const { return unlocked_; }

  bool IdleOver() const { return idleMs_ > 0 && ctx_.host.nowMs && ctx_.host.nowMs() - last_ >= idleMs_; }
  // Waits for the next line, locking when the idle time runs out first.
  void WaitForLine() {
    if (!unlocked_ || idleMs_ <= 0 || !ctx_.host.nowMs || !ctx_.host.waitForInput) return;
    const int64_t left = idleMs_ - (ctx_.host.nowMs() - last_);
    if (left > 0 && ctx_.host.waitForInput(static_cast<int>(left))) return;
    LockForIdle();
  }
  void LockForIdle() {
    Lock();
    ctx_.err << "\nsafebinder-cli: locked after " << idleMs_ / 60000 << (idleMs_ == 60000 ? " minute" : " minutes")
             << " without a command; the password is asked again\n";
  }
  void Touch() {
    if (ctx_.host.nowMs) last_ = ctx_.host.nowMs();
  }
  const CliHost& inner() const { return inner_; }
  int64_t idleMs() const { return idleMs_; }

 private:
  void IdleFrom(WalletDocument* doc) {
    if (const std::string* v = ctx_.args.Value("--idle")) {
      uint32_t minutes = 0;
      ParseU32(*v, &minutes);
      idleMs_ = int64_t(minutes) * 60000;
      return;
    }
    SecuritySettings s;
    if (doc->GetSettings(&s, nullptr, nullptr) == 1 && s.idleLockOn) idleMs_ = int64_t(s.idleMinutes) * 60000;
  }

  Context& ctx_;
  std::string wallet_;
  CliHost inner_, asking_;
  SecureBytes kept_;
  bool unlocked_ = false;
  int64_t idleMs_ = 0;
  int64_t last_ = 0;
};

// The command line a shell line stands for: the wallet goes in as the
// command's first argument (beam's second).
bool Expand(const std::vector<std::string>& words, const std::string& wallet, std::vector<std::string>* args,
            std::string* error) {
  *args = words;
  for (const CommandDoc& c : CommandDocs()) {
    if (c.name != words[0]) continue;
    if (c.name == "create" || c.name == "shell" || c.name == "open")
      return *error = words[0] + " is not for use inside the shell", false;
    if (c.opensWallet) args->insert(args->begin() + (c.name == "beam" && words.size() > 1 ? 2 : 1), wallet);
    return true;
  }
  return true;  // RunCli names what is unknown
}

void PrintShellHelp(std::ostream& o) {
  o << "Commands as safebinder-cli takes them, without the wallet (\"ls\", \"show Bank/Visa --json\",\n"
       "\"clip Bank/Visa\"); \"help COMMAND\" explains one; \"history\" lists what was run (values masked);\n"
       "\"lock\" forgets the password now; \"exit\" or the end of input ends the session.\n";
}

}  // namespace

int CmdShell(Context& ctx) {
  if (const std::string* v = ctx.args.Value("--idle")) {
    uint32_t minutes;
    if (!ArgNumber(ctx, *v, "--idle", &minutes)) return 1;
    if (minutes > 999) return Fail(ctx, "--idle must be from 0 (never) to 999 minutes", kExitUsage);
  }
  const std::string& wallet = ctx.args.positional[0];
  Session session(ctx, wallet);
  const int first = session.Unlock(true);
  if (first != kExitDone) return Fail(ctx, "the session did not start", first);
  ctx.err << "safebinder-cli: " << wallet << " is open";
  if (session.idleMs() > 0) ctx.err << "; it locks after " << session.idleMs() / 60000 << " idle minutes";
  ctx.err << " (\"help\" for help, \"exit\" to end)\n";
  std::vector<std::string> history;
  for (;;) {
    ctx.err << "safebinder> " << std::flush;
    ctx.out.flush();
    session.WaitForLine();
    SecureBytes raw;
    if (!ReadLine(ctx.in, &raw)) break;
    std::string line(raw.begin(), raw.end());
    std::vector<std::string> words;
    std::string error;
    const bool split = SplitLine(line, &words, &error);
    WipeMemory(&line[0], line.size());
    if (!split) {
      ctx.err << "safebinder-cli: " << error << "\n";
      continue;
    }
    if (words.empty()) continue;
    if (session.unlocked() && session.IdleOver()) session.LockForIdle();
    if (words[0] == "exit" || words[0] == "quit") break;
    history.push_back(HistoryLine(words));
    if (words[0] == "history") {
      for (size_t i = 0; i < history.size(); ++i) ctx.out << i + 1 << "  " << history[i] << "\n";
      continue;
    }
    if (words[0] == "lock") {
      session.Lock();
      continue;
    }
    if (words[0] == "help" && words.size() == 1) {
      PrintShellHelp(ctx.out);
      continue;
    }
    std::vector<std::string> args;
    if (!Expand(words, wallet, &args, &error)) {
      ctx.err << "safebinder-cli: " << error << "\n";
      continue;
    }
    if (!session.unlocked() && session.Unlock(false) != kExitDone) continue;
    const int rc = RunCli(args, ctx.in, ctx.out, ctx.err, session.inner());
    for (std::string& a : args) WipeMemory(&a[0], a.size());
    // A new password makes the kept one useless: it is asked again.
    if (words[0] == "passwd" && rc == kExitDone) session.Lock();
    session.Touch();
  }
  return kExitDone;
}

}  // namespace cli
}  // namespace sb
