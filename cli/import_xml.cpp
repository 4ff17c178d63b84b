// KeePass 2 XML as keepassxc-cli export writes it: groups nested in groups,
// entries of String items (Title, UserName, Password, URL, Notes and any
// custom key), attachments as Binary references into Meta/Binaries (base64,
// gzip-compressed or not). An entry's History holds older copies of it,
// which are not entries; the recycle bin's entries were deleted.
//
// pugixml parses the whole file in place (one buffer, wiped after); the
// groups are walked without recursion, to a bounded depth.
#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "cli/import.h"
#include "cli/text.h"
#include "cli/vendor/pugixml/pugixml.hpp"

namespace sb {
namespace cli {
namespace {

constexpr int64_t kMaxXmlBytes = 1ll << 30;
constexpr size_t kMaxAttachmentBytes = 64u << 20;  // as attach takes

// Each character adds 6 bits to acc, and a byte is taken once 8 are waiting: T, W, E (19, 22, 4)
// in "TWE=" give 0x4D after W and 0x61 after E, with 2 bits left over and dropped. Bits already
// used shift out of the unsigned acc or are cut by the cast. Empty text gives empty output and
// true.
bool Base64(const char* text, SecureBytes* out) {
  out->clear();
  uint32_t acc = 0;
  int bits = 0;
  for (const char* p = text; *p != 0; ++p) {
    const char c = *p;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<uint8_t>(acc >> bits));
      // Stops at 128 MiB, twice the attachment limit, as these bytes may still be compressed;
      // Gunzip and Entry apply the 64 MiB limit to the final ones.
      if (out->size() > kMaxAttachmentBytes * 2) return false;
    }
  }
  return true;
}

// A gzip stream's bytes, at most kMaxAttachmentBytes of them.
bool Gunzip(const SecureBytes& in, SecureBytes* out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // Adding 16 makes zlib expect a gzip header and trailer instead of its own format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  // A first guess that the loop doubles when full: 100 bytes in start with 464 out, then 928, up
  // to 64 MiB.
  out->assign(std::min<size_t>(in.size() * 4 + 64, kMaxAttachmentBytes), 0);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  for (;;) {
    // Recomputed on each round because resize can move the buffer; total_out is how much of it is
    // already filled.
    z.next_out = out->data() + z.total_out;
    z.avail_out = static_cast<uInt>(out->size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR means no progress could be made, which is not fatal: a full output is enlarged
    // below and the call repeated. Other codes mean damaged data or a failure in zlib.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (z.avail_out == 0) {
      if (out->size() >= kMaxAttachmentBytes) break;
      out->resize(std::min<size_t>(out->size() * 2, kMaxAttachmentBytes), 0);
      continue;
    }
    if (rc == Z_BUF_ERROR) break;  // input ended before the stream did
  }
  const size_t got = z.total_out;
  inflateEnd(&z);
  // Leaving the loop without Z_STREAM_END means the data was cut short, damaged or over the limit;
  // *out may then hold partial bytes, so callers must not use it.
  if (rc != Z_STREAM_END) return false;
  out->resize(got);
  return true;
}

bool IsTrue(const char* v) { return std::strcmp(v, "True") == 0 || std::strcmp(v, "true") == 0; }

class XmlImport {
 public:
  XmlImport(ImportSink& sink, std::string* error) : sink_(sink), error_(error) {}

  bool Run(const pugi::xml_document& doc) {
    // pugixml lookups on a missing node give another empty node, so the chain needs just the one
    // test after it.
    const pugi::xml_node file = doc.child("KeePassFile");
    const pugi::xml_node root = file.child("Root").child("Group");
    if (!file || !root) return Fail("not a KeePass XML file: no KeePassFile/Root/Group");
    const pugi::xml_node meta = file.child("Meta");
    // Left empty when the bin is disabled, so InBin matches nothing and a former bin's group is
    // read like the others.
    if (IsTrue(meta.child_value("RecycleBinEnabled"))) recycleBin_ = meta.child_value("RecycleBinUUID");
    // These are handles into doc, not copies, so doc must outlive their use. A repeated ID keeps
    // the last Binary.
    for (pugi::xml_node b : meta.child("Binaries").children("Binary")) binaries_[b.attribute("ID").value()] = b;
    // Each group with its path below the root; the root's own entries take
    // the root's name.
    struct Pending {
      pugi::xml_node group;
      std::vector<std::u16string> path;
      bool deleted;  // the recycle bin or a group inside it
    };
    std::vector<Pending> todo;
    todo.push_back({root, {}, InBin(root)});
    while (!todo.empty()) {
      Pending p = std::move(todo.back());
      todo.pop_back();
      if (p.path.size() > static_cast<size_t>(kMaxImportDepth))
        return Fail("groups are nested more than 64 deep");
      // With Database as the root, Work inside it and Mail inside Work, the entries get the paths
      // [Database], [Work] and [Work, Mail]: the root's name is used for its own entries and not
      // passed down.
      std::vector<std::u16string> entryPath = p.path;
      if (entryPath.empty()) {
        std::u16string name;
        if (!ImportText(p.group.child_value("Name"), "a group's name", &name, error_)) return false;
        entryPath.push_back(name);
      }
      for (pugi::xml_node e : p.group.children("Entry")) {
        if (p.deleted) {
          sink_.Skip("entries in the recycle bin");
          continue;
        }
        if (!Entry(e, entryPath)) return false;
      }
      // Children in reverse so they come off the stack in file order.
      std::vector<pugi::xml_node> children;
      for (pugi::xml_node g : p.group.children("Group")) children.push_back(g);
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Pending child;
        child.group = *it;
        child.path = p.path;
        std::u16string name;
        if (!ImportText(it->child_value("Name"), "a group's name", &name, error_)) return false;
        child.path.push_back(name);
        // The flag is inherited, because a group inside the bin has a UUID of its own that does
        // not match.
        child.deleted = p.deleted || InBin(*it);
        todo.push_back(std::move(child));
      }
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = why;
    return false;
  }
  // Without the empty test, a group with no UUID would match an unset recycleBin_, as both would
  // be empty.
  bool InBin(pugi::xml_node group) const { return !recycleBin_.empty() && recycleBin_ == group.child_value("UUID"); }

  bool Entry(pugi::xml_node node, const std::vector<std::u16string>& path) {
    ImportEntry e;
    e.group = path;
    std::u16string title = u"an entry";
    std::u16string user, password, url;
    // This looks at direct children, so the Strings of older copies under History are not picked
    // up.
    for (pugi::xml_node s : node.children("String")) {
      const char* key = s.child_value("Key");
      pugi::xml_node value = s.child("Value");
      if (IsTrue(value.attribute("Protected").value()))
        return Fail("the file holds encrypted values (Protected=\"True\"); export it with keepassxc-cli export");
      const char* text = value.child_value();
      if (std::strlen(text) > kMaxImportValueBytes) return Fail("a value is larger than 4 MiB");
      std::u16string k, v;
      if (!ImportText(key, "a String key", &k, error_) || !ImportText(text, "the value " + std::string(key), &v, error_))
        return false;
      // The standard keys may come in any order; a repeated one keeps its last value, and a key in
      // other letter case goes to Extra.
      if (k == u"Title") e.title = v;
      else if (k == u"UserName") user = v;
      else if (k == u"Password") password = v;
      else if (k == u"URL") url = v;
      else if (k == u"Notes") e.notes = v;
      else e.Extra(k, v);
    }
    for (pugi::xml_node b : node.children("Binary")) {
      ImportAttachment a;
      if (!ImportText(b.child_value("Key"), "an attachment's name", &a.name, error_)) return false;
      pugi::xml_node value = b.child("Value");
      const char* ref = value.attribute("Ref").value();
      SecureBytes raw;
      bool compressed = false;
      // The content is either a Ref into Meta/Binaries, where the Compressed flag is read too, or
      // base64 inside Value itself, which is taken as uncompressed.
      if (*ref != 0) {
        auto it = binaries_.find(ref);
        if (it == binaries_.end()) return Fail("an attachment refers to binary " + std::string(ref) + ", which is missing");
        compressed = IsTrue(it->second.attribute("Compressed").value());
        if (!Base64(it->second.child_value(), &raw)) return Fail("attachment " + std::string(ref) + " is not base64 or too large");
      } else if (!Base64(value.child_value(), &raw)) {
        return Fail("an attachment is not base64 or too large");
      }
      if (compressed) {
        if (!Gunzip(raw, &a.bytes)) return Fail("attachment " + std::string(ref) + " is damaged or larger than 64 MiB");
      } else {
        if (raw.size() > kMaxAttachmentBytes) return Fail("an attachment is larger than 64 MiB");
        a.bytes = std::move(raw);
      }
      e.attachments.push_back(std::move(a));
    }
    MakeLoginOrNote(&e, user, password, url);
    return sink_.Add(e, error_);
  }

  ImportSink& sink_;
  std::string* error_;
  std::string recycleBin_;
  std::map<std::string, pugi::xml_node> binaries_;
};

}  // namespace

bool ReadKeePassXml(File& file, ImportSink& sink, std::string* error) {
  const int64_t size = file.Size();
  if (size < 0) return *error = "the file cannot be read", false;
  if (size > kMaxXmlBytes) return *error = "the file is larger than 1 GiB", false;
  // The extra byte keeps the buffer non-empty for a file of size 0. It is declared before doc
  // because in-place parsing leaves nodes pointing into it, so it must be destroyed after doc.
  SecureBytes buf(static_cast<size_t>(size) + 1, 0);
  if (!ReadExactly(file, 0, buf.data(), static_cast<size_t>(size))) return *error = "the file cannot be read", false;
  pugi::xml_document doc;
  const pugi::xml_parse_result r =
      doc.load_buffer_inplace(buf.data(), static_cast<size_t>(size), pugi::parse_default, pugi::encoding_auto);
  if (!r) {
    *error = "not well-formed XML at byte " + std::to_string(r.offset) + ": " + r.description();
    return false;
  }
  XmlImport import(sink, error);
  return import.Run(doc);
}

}  // namespace cli
}  // namespace sb
