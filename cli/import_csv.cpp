// CSV to RFC 4180: fields separated by a comma (or, as some spreadsheets
// write, a semicolon or tab, chosen by the header row), a field in double
// quotes may hold separators, line ends and doubled quotes; rows end in CR
// LF or LF; a UTF-8 byte-order mark is skipped. The file is read in blocks
// and one row is held at a time.
#include <algorithm>
#include <cstring>

#include "cli/import.h"
#include "cli/text.h"

namespace sb {
namespace cli {
namespace {

// The block size also bounds how much of the header row Start can see when it picks the separator.
constexpr size_t kBlock = 64 * 1024;
constexpr size_t kMaxColumns = 1000;

// The file's bytes one at a time, read ahead in blocks.
class ByteReader {
 public:
  explicit ByteReader(File& f) : file_(f), buf_(kBlock) {}
  // The next byte, or -1 at the end; -2 on a read error.
  int Get() {
    // The unsigned cast keeps a byte of 0xFF at 255, apart from the -1 and -2 that mark the end
    // and an error.
    if (pos_ == len_ && !Fill()) return failed_ ? -2 : -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  int Peek() {
    if (pos_ == len_ && !Fill()) return failed_ ? -2 : -1;
    return static_cast<unsigned char>(buf_[pos_]);
  }
  // The bytes read ahead without taking them (at least the first block).
  std::string Ahead() {
    // Reads only when the buffer is used up, so the first call returns at most 64 KiB of the file.
    if (pos_ == len_) Fill();
    return std::string(reinterpret_cast<const char*>(buf_.data()) + pos_, len_ - pos_);
  }
  // Stops at the end of the buffered bytes and does not read on, so it suits only bytes that Ahead
  // has just shown.
  void SkipBytes(size_t n) { pos_ += std::min(n, len_ - pos_); }

 private:
  bool Fill() {
    // The offset is the reader's own and starts at 0, so each new ByteReader begins at the start
    // of the file. At the end or on an error the positions stay equal, and a further call tries to
    // read again.
    const int64_t n = ReadFully(file_, at_, buf_.data(), buf_.size());
    if (n < 0) failed_ = true;
    if (n <= 0) return false;
    at_ += static_cast<uint64_t>(n);
    pos_ = 0;
    len_ = static_cast<size_t>(n);
    return true;
  }

  File& file_;
  SecureBytes buf_;
  uint64_t at_ = 0;
  size_t pos_ = 0, len_ = 0;
  bool failed_ = false;
};

// Start must run once before the first Next, because it looks at the unread first block to set
// sep_. Next then has ReadRow take the bytes one by one, looking one ahead for doubled quotes and
// CR LF.
class CsvReader {
 public:
  explicit CsvReader(File& f) : in_(f) {}

  // Skips the byte-order mark and picks the separator from the first row.
  bool Start(std::string* error) {
    std::string ahead = in_.Ahead();
    if (ahead.size() >= 2 && ((ahead[0] == '\xFF' && ahead[1] == '\xFE') || (ahead[0] == '\xFE' && ahead[1] == '\xFF'))) {
      *error = "the file is UTF-16 text; export it as UTF-8";
      return false;
    }
    if (ahead.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      in_.SkipBytes(3);
      ahead.erase(0, 3);
    }
    size_t counts[3] = {0, 0, 0};
    bool quoted = false;
    for (char c : ahead) {
      // A doubled quote flips the state twice and so changes nothing. The header "a,b";c;d counts
      // no comma and two semicolons, which makes the semicolon the separator.
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == '\n' || c == '\r') break;
      if (c == ',') ++counts[0];
      if (c == ';') ++counts[1];
      if (c == '\t') ++counts[2];
    }
    const char seps[] = {',', ';', '\t'};
    sep_ = ',';
    size_t best = counts[0];
    for (int i = 1; i < 3; ++i) {
      // Only a higher count wins: a tie keeps the earlier candidate, and a header with a single
      // column keeps the comma.
      if (counts[i] > best) {
        best = counts[i];
        sep_ = seps[i];
      }
    }
    return true;
  }

  // The next row that is not empty; false at the end (*error empty) or on a fault.
  bool Next(std::vector<std::string>* row, std::string* error) {
    for (;;) {
      row->clear();
      // Taken before the row is read, since quoted fields may span lines; RowLine then names the
      // line where the row starts.
      rowLine_ = line_;
      // Only -1 is the ordinary end. A read error goes on to ReadRow, which reports it, so that a
      // failed read does not pass for the end of the file.
      if (in_.Peek() == -1) return false;
      if (!ReadRow(row, error)) return false;
      // A blank line reads as one empty field and is passed over, as is a lone pair of quotes. A
      // row of bare separators has several fields and is returned.
      if (!(row->size() == 1 && (*row)[0].empty())) return true;
    }
  }
  uint64_t RowLine() const { return rowLine_; }

 private:
  bool Fault(std::string* error, const std::string& what) {
    *error = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  bool ReadRow(std::vector<std::string>* row, std::string* error) {
    for (;;) {
      // Tested before the field is added, so 1000 fields pass and the next one is refused.
      if (row->size() >= kMaxColumns) return Fault(error, "more than 1000 fields in a row");
      row->emplace_back();
      std::string& field = row->back();
      int c = in_.Get();
      // A quote has meaning only as the first byte of a field; in a"b it is an ordinary character.
      if (c == '"') {
        for (;;) {
          c = in_.Get();
          if (c == -2) return Fault(error, "the file cannot be read");
          if (c == -1) return Fault(error, "a quoted field is not closed before the end of the file (is it cut short?)");
          // In "a""b" the second inner quote is taken and dropped while c still holds the first,
          // which is stored, giving a"b. Before any other byte the quote closes the field, and
          // that byte is left for the read below.
          if (c == '"') {
            if (in_.Peek() != '"') break;
            in_.Get();
          }
          // Only LF is counted, so a CR LF inside quotes is one line.
          if (c == '\n') ++line_;
          field.push_back(static_cast<char>(c));
          if (field.size() > kMaxImportValueBytes) return Fault(error, "a field is larger than 4 MiB");
        }
        c = in_.Get();
        // The end of the file is allowed here because the last row may lack a line end.
        if (c != sep_ && c != '\r' && c != '\n' && c != -1)
          return Fault(error, "text after the closing quote of a field");
      } else {
        while (c != sep_ && c != '\r' && c != '\n' && c >= 0) {
          field.push_back(static_cast<char>(c));
          if (field.size() > kMaxImportValueBytes) return Fault(error, "a field is larger than 4 MiB");
          c = in_.Get();
        }
        if (c == -2) return Fault(error, "the file cannot be read");
      }
      // A separator promises another field, so a,b, gives three fields, the last one empty.
      if (c == sep_) continue;
      // A CR alone also ends a row. Taking the LF along with it keeps CR LF from counting as two
      // lines.
      if (c == '\r' && in_.Peek() == '\n') in_.Get();
      if (c == '\r' || c == '\n') ++line_;
      return true;
    }
  }

  ByteReader in_;
  char sep_ = ',';
  uint64_t line_ = 1;
  uint64_t rowLine_ = 1;
};

// Lowers ASCII letters only and trims spaces and tabs at both ends, so " User Name " becomes "user
// name". The names in GenericRole's table must be written in that form to match.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  // Spaces and punctuation around a name do not count.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t first = s.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : s.substr(first);
}

// Other keeps a value, as an extra labelled with its header; Ignored drops it.
enum class Role { Title, User, Password, Url, Notes, Group, Totp, Ignored, Other };

Role GenericRole(const std::string& header) {
  static const std::pair<const char*, Role> kNames[] = {
      {"title", Role::Title},          {"name", Role::Title},          {"username", Role::User},
      {"user", Role::User},            {"login", Role::User},          {"login_username", Role::User},
      {"user name", Role::User},       {"email", Role::Other},         {"password", Role::Password},
      {"login_password", Role::Password}, {"url", Role::Url},          {"uri", Role::Url},
      {"website", Role::Url},          {"web site", Role::Url},        {"login_uri", Role::Url},
      {"notes", Role::Notes},          {"note", Role::Notes},          {"extra", Role::Notes},
      {"comments", Role::Notes},       {"group", Role::Group},         {"folder", Role::Group},
      {"category", Role::Group},       {"grouping", Role::Group},      {"totp", Role::Totp},
      {"otp", Role::Totp},             {"login_totp", Role::Totp}};
  const std::string l = Lower(header);
  for (const auto& n : kNames)
    if (l == n.first) return n.second;
  return Role::Other;
}

const char* const kKeePassXcColumns[] = {"Group", "Title", "Username", "Password", "URL",
                                         "Notes", "TOTP",  "Icon",     "Last Modified", "Created"};

// The column must be below 10, which ReadCsvImport ensures by checking the whole header first.
Role KeePassXcRole(size_t column) {
  static const Role kRoles[] = {Role::Group, Role::Title, Role::User,    Role::Password, Role::Url,
                                Role::Notes, Role::Totp,  Role::Ignored, Role::Ignored,  Role::Ignored};
  return kRoles[column];
}

// A group path "Passwords/Bank/Cards": its parts, empty ones dropped.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  // The <= allows a last pass at the very end: "Bank/" yields an empty part there, which is
  // dropped, and from then moves past the size and ends the loop.
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(from, slash - from);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    if (!part.empty()) parts.push_back(part);
    from = slash + 1;
  }
  return parts;
}

}  // namespace

// Number, order, spelling and letter case must all match, since KeePassXcRole goes by position
// alone.
bool IsKeePassXcCsvHeader(const std::vector<std::string>& header) {
  if (header.size() != sizeof kKeePassXcColumns / sizeof kKeePassXcColumns[0]) return false;
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] != kKeePassXcColumns[i]) return false;
  return true;
}

// Uses a reader of its own that starts at offset 0, so the same file can be given to ReadCsvImport
// afterwards.
bool ReadCsvHeader(File& file, std::vector<std::string>* header, std::string* error) {
  CsvReader csv(file);
  if (!csv.Start(error)) return false;
  if (!csv.Next(header, error)) {
    if (error->empty()) *error = "the file is empty";
    return false;
  }
  return true;
}

// The header gives each column a role and a label; each later row fills one entry, which goes to
// the sink before the next row is read. *error must be empty on entry, because an empty one is how
// the end of the file is told from a fault.
bool ReadCsvImport(File& file, bool keepassxc, ImportSink& sink, std::string* error) {
  CsvReader csv(file);
  if (!csv.Start(error)) return false;
  std::vector<std::string> header;
  if (!csv.Next(&header, error)) {
    if (error->empty()) *error = "the file is empty: no header row";
    return false;
  }
  if (keepassxc && !IsKeePassXcCsvHeader(header)) {
    *error = "the header row is not KeePassXC's (\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",...)";
    return false;
  }
  std::vector<Role> roles;
  std::vector<std::u16string> labels;
  bool any = false;
  for (size_t i = 0; i < header.size(); ++i) {
    const Role r = keepassxc ? KeePassXcRole(i) : GenericRole(header[i]);
    any = any || (r != Role::Other && r != Role::Ignored);
    roles.push_back(r);
    std::u16string label;
    if (!ImportText(header[i], "the header row", &label, error)) return false;
    // A column without a name still needs a label for its values: the third becomes "Column 3".
    if (label.empty()) Utf8ToUtf16("Column " + std::to_string(i + 1), &label);
    labels.push_back(label);
  }
  if (!any) {
    *error = "the header row names none of title, username, password, url, notes, group";
    return false;
  }
  std::vector<std::string> row;
  for (;;) {
    if (!csv.Next(&row, error)) return error->empty();
    const std::string where = "line " + std::to_string(csv.RowLine());
    // A generic file may have rows shorter than the header, and the missing columns then count as
    // empty. KeePassXC rows must match exactly.
    if (row.size() > header.size() || (keepassxc && row.size() != header.size())) {
      *error = where + " has " + std::to_string(row.size()) + " fields, the header " + std::to_string(header.size());
      return false;
    }
    ImportEntry e;
    std::u16string user, password, url;
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i].empty() || roles[i] == Role::Ignored) continue;
      std::u16string v;
      if (roles[i] == Role::Group) {
        // For KeePassXC, "Passwords/Bank" leaves the group Bank, while "Passwords" alone stays, so
        // entries in the root still have a group.
        std::vector<std::string> parts = SplitPath(row[i]);
        // KeePassXC's path starts at the root group: its entries are in
        // the root's name, those of the groups below in their own path.
        if (keepassxc && parts.size() > 1) parts.erase(parts.begin());
        for (const std::string& p : parts) {
          if (!ImportText(p, where, &v, error)) return false;
          e.group.push_back(v);
        }
        continue;
      }
      if (!ImportText(row[i], where, &v, error)) return false;
      switch (roles[i]) {
        case Role::Title: e.title = v; break;
        case Role::User: user = v; break;
        case Role::Password: password = v; break;
        case Role::Url: url = v; break;
        case Role::Notes: e.notes = v; break;
        case Role::Totp: e.Extra(u"TOTP", v); break;
        default: e.Extra(labels[i], v); break;
      }
    }
    // User, password and URL wait in locals until the row is done, because the card type depends
    // on all three and the columns may come in any order.
    MakeLoginOrNote(&e, user, password, url);
    if (!sink.Add(e, error)) return false;
  }
}

}  // namespace cli
}  // namespace sb
