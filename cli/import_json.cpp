// Bitwarden's unencrypted JSON export: {"encrypted": false, "folders" (or
// an organisation's "collections"), "items": [...]}, items of type 1 login,
// 2 secure note, 3 card and 4 identity, each with custom fields.
//
// nlohmann/json reads the file as a stream, twice: the first pass keeps the
// folders (and checks the whole file), the second hands each item to the
// sink as soon as it is parsed and drops it, so memory follows one item.
#include <nlohmann/json.hpp>

#include <istream>
#include <map>
#include <stdexcept>
#include <streambuf>

#include "cli/import.h"
#include "cli/text.h"

namespace sb {
namespace cli {
namespace {

using nlohmann::json;

// The file as a std::istream, read in blocks.
class FileBuf : public std::streambuf {
 public:
  explicit FileBuf(File& f) : file_(f), buf_(64 * 1024) {}
  bool failed() const { return failed_; }

 protected:
  // Called when the stream has used up the current block; loads the next one from offset at_. The
  // end of the file and a failed read both look like eof to the parser, so failed_ is kept to tell
  // them apart afterwards.
  int_type underflow() override {
    const int64_t n = ReadFully(file_, at_, buf_.data(), buf_.size());
    if (n < 0) failed_ = true;
    if (n <= 0) return traits_type::eof();
    at_ += static_cast<uint64_t>(n);
    char* p = reinterpret_cast<char*>(buf_.data());
    setg(p, p, p + n);
    // The conversion goes through unsigned char, so a 0xFF byte becomes 255 and is not mistaken
    // for eof.
    return traits_type::to_int_type(*p);
  }

 private:
  File& file_;
  SecureBytes buf_;
  uint64_t at_ = 0;
  bool failed_ = false;
};

// Thrown from the parser's callback to stop the walk with a message.
struct Stop : std::runtime_error {
  explicit Stop(const std::string& why) : std::runtime_error(why) {}
};

// Reads a member as text. A missing key, null, an object or an array gives the empty string, as
// does a j that is not an object, so callers need no checks of their own. Numbers come back as
// JSON text: "type": 1 and "type": "1" both give "1".
std::string Str(const json& j, const char* key) {
  if (!j.is_object()) return std::string();
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  if (it->is_number()) return it->dump();
  return std::string();
}

// Reports failure by throwing Stop, which leaves json::parse and is caught in Pass. The size limit
// counts the bytes of s and is tested before the conversion.
std::u16string Text(const std::string& s, const std::string& where) {
  if (s.size() > kMaxImportValueBytes) throw Stop(where + ": a value is larger than 4 MiB");
  std::u16string out;
  std::string error;
  if (!ImportText(s, where, &out, &error)) throw Stop(error);
  return out;
}
std::u16string Text(const json& j, const char* key, const std::string& where) { return Text(Str(j, key), where); }

// Splits a folder name at its slashes and drops empty parts: "Work//Mail/" gives Work and Mail. An
// empty name gives no parts. When no slash is left, from becomes size + 1, which ends the loop.
std::vector<std::u16string> FolderPath(const std::u16string& name) {
  std::vector<std::u16string> parts;
  size_t from = 0;
  while (from <= name.size()) {
    size_t slash = name.find(u'/', from);
    if (slash == std::u16string::npos) slash = name.size();
    if (slash > from) parts.push_back(name.substr(from, slash - from));
    from = slash + 1;
  }
  return parts;
}

// A bare base32 secret as the otpauth:// line authenticators read.
std::u16string OtpLine(const std::u16string& totp, const std::u16string& name) {
  if (totp.compare(0, 10, u"otpauth://") == 0) return totp;
  std::u16string label;
  // Replacing everything outside this ASCII set keeps characters such as ? and & in a title from
  // being read as part of the URI's query: "My Bank" becomes My_Bank. A character stored as a
  // surrogate pair gives two underscores.
  for (char16_t c : name) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.')
      label.push_back(c);
    else
      label += u"_";
  }
  return u"otpauth://totp/" + label + u"?secret=" + totp;
}

// One object serves both passes: Scan fills folders_ and encrypted_, then Items reads folders_
// while sending entries to the sink. Scan sends nothing there, so malformed JSON or too deep a
// nesting is reported before an entry is added.
class BitwardenImport {
 public:
  BitwardenImport(ImportSink& sink) : sink_(sink) {}

  // First pass: the folders and collections, the encrypted flag.
  bool Depth(int depth) {
    // Thrown because the callback's return value can keep or discard a value but cannot end the
    // parse.
    if (depth > kMaxImportDepth) throw Stop("the JSON is nested more than 64 deep");
    return true;
  }
  // The parser gives the outer object depth 0, its keys and their values depth 1, and an object
  // inside a top-level array depth 2. For {"folders": [{"id": "a", "name": "Work"}]}, the key sets
  // top_ to folders, then the end of the inner object stores folders_["a"] = Work. Returning false
  // drops the finished object from the result.
  bool Scan(int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) Depth(depth);
    if (event == json::parse_event_t::key && depth == 1) top_ = parsed.get<std::string>();
    if (event == json::parse_event_t::object_end && depth == 2) {
      if (top_ == "items") return false;  // read, checked and dropped
      if (top_ == "folders" || top_ == "collections") {
        const std::string id = Str(parsed, "id");
        // Copied out here because the object is discarded on return. Folders and collections share
        // the map, and a repeated id keeps the last name.
        if (!id.empty()) folders_[id] = Text(parsed, "name", "a folder's name");
        return false;
      }
    }
    if (event == json::parse_event_t::value && depth == 1 && top_ == "encrypted" && parsed.is_boolean())
      encrypted_ = parsed.get<bool>();
    return true;
  }
  // Second pass: each item.
  bool Items(int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) top_ = parsed.get<std::string>();
    // An item is handled at its object_end, when its members are complete. Its folder is looked up
    // in what Scan stored, so folders may come after the items in the file.
    if (event == json::parse_event_t::object_end && depth == 2 && top_ == "items") {
      Item(parsed);
      return false;
    }
    // Everything else was kept or checked by the first pass.
    return depth < 2 || top_ == "items";
  }
  bool encrypted() const { return encrypted_; }

 private:
  void Item(const json& item) {
    // Counts from 1 and includes items that are skipped below, so "item 3" in a message is the
    // third object in the array.
    ++index_;
    const std::string where = "item " + std::to_string(index_);
    if (!item.is_object()) throw Stop(where + " is not an object");
    if (!Str(item, "deletedDate").empty()) {
      sink_.Skip("deleted items");
      return;
    }
    ImportEntry e;
    e.title = Text(item, "name", where);
    e.notes = Text(item, "notes", where);
    std::string folder = Str(item, "folderId");
    // An item without a folder takes the first of its collections; further ones are ignored. An id
    // that folders_ does not hold leaves e.group as it was.
    if (folder.empty()) {
      auto c = item.find("collectionIds");
      if (c != item.end() && c->is_array() && !c->empty() && (*c)[0].is_string()) folder = (*c)[0].get<std::string>();
    }
    auto f = folders_.find(folder);
    if (f != folders_.end()) e.group = FolderPath(f->second);
    const std::string type = Str(item, "type");
    // Declared outside the login branch because Fields resolves linked fields against them; for
    // the other types they stay empty.
    std::u16string user, password;
    if (type == "1") {
      // The conditional makes a temporary, which the const reference keeps alive to the end of the
      // branch. A missing login becomes null, from which Str reads empty strings. The contains
      // test is needed because operator[] on a const object requires the key to exist.
      const json& login = item.contains("login") ? item["login"] : json();
      user = Text(login, "username", where);
      password = Text(login, "password", where);
      std::u16string url;
      if (login.is_object() && login.contains("uris") && login["uris"].is_array()) {
        // Counts non-empty addresses: for "", "a", "b" the URL is a, and b is stored as "URL 2".
        int n = 0;
        for (const json& u : login["uris"]) {
          const std::u16string uri = Text(u, "uri", where);
          if (uri.empty()) continue;
          if (++n == 1) url = uri;
          else e.Extra(u"URL " + Text(std::to_string(n), where), uri);
        }
      }
      const std::u16string totp = Text(login, "totp", where);
      if (!totp.empty()) e.Extra(u"TOTP", OtpLine(totp, e.title));
      MakeLoginOrNote(&e, user, password, url);
    } else if (type == "2") {
      MakeLoginOrNote(&e, u"", u"", u"");
    } else if (type == "3") {
      Card(item.contains("card") ? item["card"] : json(), where, &e);
    } else if (type == "4") {
      Identity(item.contains("identity") ? item["identity"] : json(), where, &e);
    } else {
      sink_.Skip("items of a type other than login, note, card or identity");
      return;
    }
    Fields(item, user, password, where, &e);
    if (item.contains("passwordHistory") && item["passwordHistory"].is_array()) {
      for (const json& h : item["passwordHistory"]) {
        std::u16string old = Text(h, "password", where);
        const std::u16string when = Text(h, "lastUsedDate", where);
        if (!when.empty()) old += u" (until " + when + u")";
        e.Extra(u"Old password", old);
      }
    }
    std::string error;
    if (!sink_.Add(e, &error)) throw Stop(error);
  }

  void Card(const json& c, const std::string& where, ImportEntry* e) {
    using namespace importfield;
    e->type = kImportCreditCardType;
    e->Field(kCardName, e->title);
    e->Field(kNameOnCard, Text(c, "cardholderName", where));
    e->Field(kCardNumber, Text(c, "number", where));
    e->Field(kCardNetwork, Text(c, "brand", where));
    std::u16string month = Text(c, "expMonth", where), year = Text(c, "expYear", where);
    // Month 4 and year 2030 give 04/2030. If one is missing, month + year is the other alone,
    // without a slash.
    if (month.size() == 1) month = u"0" + month;
    e->Field(kExpiry, !month.empty() && !year.empty() ? month + u"/" + year : month + year);
    // The Credit Card type has no field for the security code.
    e->Extra(u"CVV", Text(c, "code", where));
  }

  void Identity(const json& id, const std::string& where, ImportEntry* e) {
    using namespace importfield;
    e->type = kImportContactType;
    static const std::pair<const char*, uint32_t> kFields[] = {
        {"firstName", kFirstName}, {"lastName", kLastName}, {"company", kCompany},   {"email", kEmail},
        {"phone", kHomePhone},     {"address1", kHomeStreet}, {"city", kHomeCity}, {"state", kHomeRegion}};
    for (const auto& f : kFields) e->Field(f.second, Text(id, f.first, where));
    static const std::pair<const char*, const char16_t*> kExtras[] = {
        {"title", u"Title"},
        {"middleName", u"Middle name"},
        {"address2", u"Address 2"},
        {"address3", u"Address 3"},
        {"postalCode", u"Postcode"},
        {"country", u"Country"},
        {"ssn", u"Social security number"},
        {"username", u"User name"},
        {"passportNumber", u"Passport number"},
        {"licenseNumber", u"Licence number"}};
    for (const auto& x : kExtras) e->Extra(x.second, Text(id, x.first, where));
  }

  void Fields(const json& item, const std::u16string& user, const std::u16string& password,
              const std::string& where, ImportEntry* e) {
    if (!item.contains("fields") || !item["fields"].is_array()) return;
    for (const json& f : item["fields"]) {
      std::u16string name = Text(f, "name", where);
      if (name.empty()) name = u"Field";
      std::u16string value = Text(f, "value", where);
      if (Str(f, "type") == "3") {  // linked to the login's user name (100) or password (101)
        const std::string linked = Str(f, "linkedId");
        // linkedId may be a number or a string, since Str gives "100" either way. Another id keeps
        // the field's own value.
        value = linked == "100" ? user : linked == "101" ? password : value;
      }
      e->Extra(name, value);
    }
  }

  ImportSink& sink_;
  std::string top_;
  std::map<std::string, std::u16string> folders_;
  bool encrypted_ = false;
  uint64_t index_ = 0;
};

// Runs one parse from the start of the file, since a new FileBuf begins at offset 0. Stop carries
// a finished message, while the parser's own exceptions are trimmed first; both end as false with
// *error set.
template <class Callback>
bool Pass(File& file, Callback cb, std::string* error) {
  FileBuf buf(file);
  std::istream in(&buf);
  try {
    json top = json::parse(in, [&cb](int depth, json::parse_event_t event, json& parsed) {
      return cb(depth, event, parsed);
    });
    if (buf.failed()) return *error = "the file cannot be read", false;
    if (!top.is_object()) return *error = "not a Bitwarden export: the file is not a JSON object", false;
    return true;
  } catch (const Stop& s) {
    *error = s.what();
  } catch (const json::exception& e) {
    // nlohmann's message names the place ("at line 3, column 7").
    std::string what = e.what();
    const size_t cut = what.find("] ");
    if (cut != std::string::npos) what.erase(0, cut + 2);
    // What it last read is the file's own bytes: not for a one-line message.
    const size_t last = what.find("; last read");
    if (last != std::string::npos) what.resize(last);
    *error = "not valid JSON: " + what;
  }
  return false;
}

}  // namespace

bool ReadBitwardenJson(File& file, ImportSink& sink, std::string* error) {
  BitwardenImport import(sink);
  if (!Pass(file, [&](int d, json::parse_event_t ev, json& p) { return import.Scan(d, ev, p); }, error)) return false;
  if (import.encrypted()) {
    *error = "the export is encrypted; export the vault again as unencrypted JSON";
    return false;
  }
  return Pass(file, [&](int d, json::parse_event_t ev, json& p) { return import.Items(d, ev, p); }, error);
}

}  // namespace cli
}  // namespace sb
