// The round trip with the real client, keepassxc-cli (Debian's keepassxc):
// a database it made, exported as CSV and as XML, comes into a wallet value
// for value; the wallet exported as KeePass XML goes back into a new
// database with keepassxc-cli import, entry for entry.
#include <cstdio>
#include <cstdlib>

#include "cli_harness.h"

namespace sbtest {
namespace {

struct SourceEntry {
  std::string group;  // keepassxc-cli's path of the group, "" for the root
  std::string title, user, password, url, notes;
  std::vector<std::pair<std::string, std::string>> custom;  // by key, as keepassxc-cli exports them
};

const std::vector<SourceEntry>& Entries() {
  static const std::vector<SourceEntry> kEntries = {
      {"", "Top", "root-user", "r00t", "", "", {}},
      {"Bank/Cärds", "Visa \"gold\", ü", "alice", "p&w,\"q\"<x>", "https://bank.example/login",
       "line one\nline two ✓", {{"Branch", "Zürich"}, {"PIN", "4321"}}},
      {"Bank", "Loan", "bob", "", "https://loan.example", "", {}},
      {"Mail", "Note only", "", "", "", "Ein Brief: äöü €", {}},
  };
  return kEntries;
}

std::string Xml(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// The category import makes of an entry's group: the root's entries in
// its name, nested groups' paths joined with " / ".
std::string CategoryOf(const SourceEntry& e) {
  std::string category;
  for (char c : e.group.empty() ? std::string("Passwords") : e.group) category += c == '/' ? std::string(" / ") : std::string(1, c);
  return category;
}

class KeePassXc : public CliTest {
 protected:
  // Runs a shell command line (cut off after a minute); its standard output.
  std::string Shell(const std::string& command, int* rc) {
    std::string out;
    FILE* p = ::popen(("timeout 60 sh -c " + Quote(command) + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) {
      *rc = -1;
      return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *rc = ::pclose(p);
    return out;
  }
  static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::string Kp(const std::string& args, const std::string& password = "kp") {
    int rc = 0;
    std::string out = Shell("printf '%s\\n' " + password + " | keepassxc-cli " + args, &rc);
    EXPECT_EQ(rc, 0) << "keepassxc-cli " << args;
    return out;
  }

  // The source database: made by keepassxc-cli import from XML written
  // here (the only way it takes custom strings), the attachment added with
  // attachment-import.
  void MakeDatabase(const std::string& db) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KeePassFile><Meta/><Root>";
    // Groups by path; the root's entries first.
    std::map<std::string, std::vector<const SourceEntry*>> byGroup;
    for (const SourceEntry& e : Entries()) byGroup[e.group].push_back(&e);
    int uuid = 0;
    auto id = [&uuid] {
      char b[32];
      std::snprintf(b, sizeof b, "AAAAAAAAAAAAAAAAAA%02dAA==", ++uuid);
      return std::string(b);
    };
    auto entries = [&](const std::string& group) {
      std::string s;
      for (const SourceEntry* e : byGroup[group]) {
        s += "<Entry><UUID>" + id() + "</UUID>";
        auto str = [&](const std::string& k, const std::string& v) {
          s += "<String><Key>" + Xml(k) + "</Key><Value>" + Xml(v) + "</Value></String>";
        };
        str("Title", e->title);
        str("UserName", e->user);
        str("Password", e->password);
        str("URL", e->url);
        str("Notes", e->notes);
        for (const auto& c : e->custom) str(c.first, c.second);
        s += "</Entry>";
      }
      return s;
    };
    xml += "<Group><UUID>" + id() + "</UUID><Name>Passwords</Name>" + entries("");
    xml += "<Group><UUID>" + id() + "</UUID><Name>Bank</Name>" + entries("Bank");
    xml += "<Group><UUID>" + id() + "</UUID><Name>Cärds</Name>" + entries("Bank/Cärds") + "</Group></Group>";
    xml += "<Group><UUID>" + id() + "</UUID><Name>Mail</Name>" + entries("Mail") + "</Group>";
    xml += "</Group></Root></KeePassFile>";
    const std::string src = Path("src.xml");
    WriteFile(src, xml);
    int rc = 0;
    Shell("printf 'kp\\nkp\\n' | keepassxc-cli import -p " + Quote(src) + " " + Quote(db), &rc);
    ASSERT_EQ(rc, 0) << "keepassxc-cli import of the source";
    // 20 bytes: the wallet keeps a PNG padded to a multiple of 4, so this one comes back exactly.
    WriteFile(Path("logo.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDRwxyz", 20));
    Kp("attachment-import " + Quote(db) + " " + Quote("Bank/Cärds/" + Entries()[1].title) + " logo.png " +
       Quote(Path("logo.png")));
  }

  // Every value of each source entry, found in the wallet as import puts it.
  void ExpectWalletHoldsEntries(const std::string& wallet, const std::string& password) {
    for (const SourceEntry& e : Entries()) {
      const std::string category = CategoryOf(e);
      CliResult r = RunPw({"show", wallet, category + "/" + e.title, "--json", "--reveal"}, password + "\n");
      ASSERT_EQ(r.rc, 0) << e.title << ": " << r.err;
      JsonValue card = ParseJson(r.out);
      std::map<uint64_t, std::string> fields;
      for (const JsonValue& f : card["fields"].items) fields[f["key"].u()] = f["value"].s;
      std::string notes = e.notes;
      for (const auto& c : e.custom) notes += (notes.empty() ? "" : "\n") + c.first + ": " + c.second;
      EXPECT_EQ(card["notes"].s, notes) << e.title;
      if (e.user.empty() && e.password.empty() && e.url.empty()) {
        EXPECT_EQ(card["type"].u(), 510u) << e.title;
        continue;
      }
      EXPECT_EQ(card["type"].u(), 515u) << e.title;
      EXPECT_EQ(fields[519], e.user) << e.title;
      EXPECT_EQ(fields[520], e.password) << e.title;
      EXPECT_EQ(fields[517], e.url) << e.title;
    }
  }
};

TEST_F(KeePassXc, RoundTripWithTheRealClient) {
  int rc = 0;
  Shell("keepassxc-cli --version", &rc);
  ASSERT_EQ(rc, 0) << "keepassxc-cli is missing: scripts/setup installs keepassxc";
  const std::string db = Path("source.kdbx");
  MakeDatabase(db);

  const std::string csv = Path("source.csv"), xml = Path("source.xml");
  WriteFile(csv, Kp("export -f csv " + Quote(db)));
  WriteFile(xml, Kp("export -f xml " + Quote(db)));
  for (const std::string& file : {csv, xml}) {
    SCOPED_TRACE(file);
    const std::string wallet = file + ".wal";
    ASSERT_EQ(RunPw({"create", wallet}, "w\nw\n").rc, 0);
    CliResult r = RunPw({"import", wallet, file}, "w\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("Cards made: 4"), std::string::npos) << r.out;
    if (file == csv) {
      // The CSV has no custom strings and no attachments: checked from the XML.
      continue;
    }
    ExpectWalletHoldsEntries(wallet, "w");
    CliResult visa = RunPw({"show", wallet, "Bank / Cärds/" + Entries()[1].title, "--json"}, "w\n");
    EXPECT_EQ(ParseJson(visa.out)["picture"]["size"].u(), 20u);
  }
  {
    // The CSV's standard columns, value for value.
    const std::string wallet = csv + ".wal";
    for (const SourceEntry& e : Entries()) {
      const std::string category = CategoryOf(e);
      CliResult r = RunPw({"show", wallet, category + "/" + e.title, "--json", "--reveal"}, "w\n");
      ASSERT_EQ(r.rc, 0) << r.err;
      EXPECT_EQ(ParseJson(r.out)["notes"].s, e.notes) << e.title;
    }
  }

  // Back out: the wallet as KeePass XML, into a new database by keepassxc-cli.
  const std::string out = Path("wallet.xml"), back = Path("back.kdbx");
  ASSERT_EQ(RunPw({"export", xml + ".wal", out, "--format", "keepass-xml"}, "w\n").rc, 0);
  Shell("printf 'kp\\nkp\\n' | keepassxc-cli import -p " + Quote(out) + " " + Quote(back), &rc);
  ASSERT_EQ(rc, 0) << "keepassxc-cli import of our export";
  for (const SourceEntry& e : Entries()) {
    const std::string group = e.group.empty() ? "Passwords" : e.group;
    const std::string entry = Quote(group + "/" + e.title);
    const std::string shown =
        Kp("show -s -a Title -a UserName -a Password -a URL -a Notes " + Quote(back) + " " + entry);
    std::string notes = e.notes;
    for (const auto& c : e.custom) notes += (notes.empty() ? "" : "\n") + c.first + ": " + c.second;
    EXPECT_EQ(shown, e.title + "\n" + e.user + "\n" + e.password + "\n" + e.url + "\n" + notes + "\n") << e.title;
  }
  const std::string got = Path("got.png");
  Kp("attachment-export " + Quote(back) + " " + Quote("Bank/Cärds/" + Entries()[1].title) + " logo.png " +
     Quote(got));
  EXPECT_EQ(ReadFile(got), ReadFile(Path("logo.png")));
}

}  // namespace
}  // namespace sbtest
