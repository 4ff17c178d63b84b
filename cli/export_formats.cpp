/*
 * Exports a whole wallet as CSV, JSON or KeePass XML through a sink that takes the output piece by
 * piece. ExportWalletAs lists the records, sorts cards under their categories, and has Describe
 * turn each card into a CardOut that a Writer appends to a shared text buffer. The buffer is
 * handed on and wiped when it grows large and at the end. Writers are driven in a fixed order, and
 * a CardOut must be used while the items it came from are still alive.
 */
#include "cli/export_formats.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "card_model/media/stored_size.h"
#include "cli/context.h"
#include "cli/json.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/card_types.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sb {
namespace cli {
namespace {

constexpr uint32_t kLoginType = 515;  // Web Site: its fields have KeePass's columns
constexpr uint32_t kSiteName = 516, kWebAddress = 517, kUserName = 519, kPassword = 520;

// One filled-in field with its label already resolved; hidden decides what counts as a password
// column and which XML values are marked as protected.
struct FieldOut {
  std::u16string label;
  FieldKind kind;
  bool hidden;
  std::u16string value;
};

// Borrows its bytes: data points into a card item and is not a copy, so it must not outlive the
// items.
struct Attachment {
  std::u16string name;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// One card as every format sees it; valid while its items live.
struct CardOut {
  std::u16string name;
  std::u16string category;
  std::u16string typeName;
  SystemTime modified;
  std::vector<FieldOut> fields;  // those with a value, in the type's order
  std::u16string notes;
  std::vector<Attachment> attachments;  // picture, then sound
  // KeePass's standard values, and the fields that have no column there.
  std::u16string user, password, url;
  // Indices into fields, so fields must not be reordered once these are set.
  std::vector<size_t> rest;
};

// Changes A to Z only, by adding 32 ('U' 85 becomes 'u' 117). That is enough for finding the ASCII
// word "user" in a label.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// keys runs parallel to c->fields. A login card finds its columns by field key; other types take
// the first Url field, the first hidden field and the first label containing "user". With fields
// "User ID", hidden "PIN", Url "Site" and "Branch", the columns come from indices 0, 1 and 2, and
// rest is {3}. A second hidden field would go to rest as well.
void SortIntoColumns(uint32_t type, const std::vector<uint32_t>& keys, CardOut* c) {
  int user = -1, password = -1, url = -1, drop = -1;
  for (size_t i = 0; i < c->fields.size(); ++i) {
    const FieldOut& f = c->fields[i];
    const int n = static_cast<int>(i);
    if (type == kLoginType) {
      if (keys[i] == kUserName) user = n;
      if (keys[i] == kPassword) password = n;
      if (keys[i] == kWebAddress) url = n;
      // A site name equal to the card's name goes neither into a column nor into rest; a different
      // one stays in rest. The JSON export lists it either way, since it reads fields directly.
      if (keys[i] == kSiteName && f.value == c->name) drop = n;  // the title already says it
      continue;
    }
    if (url < 0 && f.kind == FieldKind::Url) url = n;
    if (password < 0 && f.hidden) password = n;
    if (user < 0 && Lower(f.label).find(u"user") != std::u16string::npos) user = n;
  }
  if (user >= 0) c->user = c->fields[user].value;
  if (password >= 0) c->password = c->fields[password].value;
  if (url >= 0) c->url = c->fields[url].value;
  for (size_t i = 0; i < c->fields.size(); ++i) {
    const int n = static_cast<int>(i);
    if (n != user && n != password && n != url && n != drop) c->rest.push_back(i);
  }
}

// Fills c from a card and its split items. A card of unknown type gets no fields and so no column
// values, but keeps its name, notes and attachments.
void Describe(const CardRecord& card, const std::vector<CardItem>& items, const std::u16string& category,
              CardOut* c) {
  c->name = FixedText(card.name);
  c->category = category;
  c->modified = card.modified;
  CardTypeView view;
  const bool known = ResolveCardType(card.cardTypeKey, &view);
  c->typeName = TypeName(card.cardTypeKey);
  std::vector<uint32_t> keys;
  if (known) {
    for (const CardTypeFieldView& f : view.fields) {
      const CardItem* item = FindItem(items, f.key);
      // A field without an item, or with an empty value, is left out, so fields holds only what
      // there is to export.
      if (item == nullptr) continue;
      std::u16string v = ItemText(*item);
      if (v.empty()) continue;
      c->fields.push_back({FieldLabel(f), f.kind, f.hidden, v});
      // Pushed together with the field, because SortIntoColumns matches keys and fields by index.
      keys.push_back(f.key);
    }
  }
  if (const CardItem* n = FindItem(items, ITEM_NOTES)) c->notes = ItemText(*n);
  // The card's own record decides whether there is a picture; an item alone is not enough. The
  // sound below is gated in the same way by bit 0 of its flags.
  if (card.picturePosition != 0) {
    const CardItem* p = FindItem(items, ITEM_PICTURE);
    const CardItem* n = FindItem(items, ITEM_PICTURE_NAME);
    if (p != nullptr)
      c->attachments.push_back({n ? ItemText(*n) : u"picture", p->value.data(),
                                OriginalFileSize(p->value.data(), p->value.size())});
  }
  if ((card.soundFlags & 1) != 0) {
    const CardItem* s = FindItem(items, ITEM_SOUND);
    const CardItem* n = FindItem(items, ITEM_SOUND_NAME);
    if (s != nullptr)
      c->attachments.push_back({n ? ItemText(*n) : u"sound", s->value.data(),
                                OriginalFileSize(s->value.data(), s->value.size())});
  }
  SortIntoColumns(known ? view.key : 0, keys, c);
}

std::string IsoTime(const SystemTime& t) {
  // Gives text such as "2031-05-04T06:07:08Z". The stored parts are written unchanged, as UTC.
  char b[64];
  std::snprintf(b, sizeof b, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return b;
}

// Notes with a "Label: value" line for each field that has no column.
std::u16string NotesWithRest(const CardOut& c) {
  std::u16string notes = c.notes;
  // The added lines follow the line ending the notes already use, so that one text does not mix
  // two; notes without "\r\n" get "\n".
  const std::u16string eol = notes.find(u"\r\n") != std::u16string::npos ? u"\r\n" : u"\n";
  for (size_t i : c.rest) {
    // Empty notes get no line break in front of the first added line.
    if (!notes.empty()) notes += eol;
    notes += c.fields[i].label + u": " + c.fields[i].value;
  }
  return notes;
}

// A category name of import's "A / B" form as the path KeePass writes.
std::u16string GroupPath(const std::u16string& category) {
  // "Home / Bank" becomes "Root/Home/Bank", and a name without the separator becomes a single part
  // below Root.
  std::u16string path = u"Root";
  size_t from = 0;
  for (;;) {
    const size_t cut = category.find(u" / ", from);
    path += u"/" + category.substr(from, cut == std::u16string::npos ? std::u16string::npos : cut - from);
    if (cut == std::u16string::npos) return path;
    // Skips the three characters of " / ". After a trailing separator this equals the length, and
    // substr then gives an empty last part and does not throw.
    from = cut + 3;
  }
}

// The categories as KeePass groups: a name "A / B" is group B inside A;
// categories of one path share its group.
struct GroupNode {
  std::u16string name;
  std::vector<const CategoryRecord*> categories;
  std::vector<std::unique_ptr<GroupNode>> children;  // in order of first appearance
  // Finds the child of that name or adds it, so two categories with a common first part meet in
  // one group. Nodes are held by pointer, so their addresses stay valid while the list grows; the
  // walk in ExportWalletAs relies on that.
  GroupNode* Child(const std::u16string& part) {
    for (auto& c : children)
      if (c->name == part) return c.get();
    children.emplace_back(new GroupNode);
    children.back()->name = part;
    return children.back().get();
  }
};

// Splits like GroupPath: "Home / Bank" gives {"Home", "Bank"}. There is at least one part even for
// an empty name, so no category ends up on the root node itself.
std::vector<std::u16string> PathParts(const std::u16string& name) {
  std::vector<std::u16string> parts;
  size_t from = 0;
  for (;;) {
    const size_t cut = name.find(u" / ", from);
    parts.push_back(name.substr(from, cut == std::u16string::npos ? std::u16string::npos : cut - from));
    if (cut == std::u16string::npos) return parts;
    from = cut + 3;
  }
}

// ---- Writers -------------------------------------------------------------------
class Writer {
 public:
  virtual ~Writer() = default;
  // The calls come in this order: Begin, then for each category BeginCategory, its cards and
  // EndCategory, then End. Groups may nest for XML. Each method only appends to out, which may
  // have been emptied since the last call, so a writer must keep its state in its own members.
  virtual void Begin(std::string* out) = 0;
  // A category (for KeePass XML: one group of a category's " / " path).
  virtual void BeginCategory(const std::u16string& name, uint32_t id, bool isProtected, std::string* out) = 0;
  virtual void Card(const CardOut& c, std::string* out) = 0;
  virtual void EndCategory(std::string* out) = 0;
  virtual void End(std::string* out) = 0;
};

// Every value is quoted and inner quotes are doubled, so commas and line breaks inside need no
// other care: a"b is written as "a""b".
void CsvField(const std::string& v, std::string* out) {
  *out += '"';
  for (char ch : v) {
    if (ch == '"') *out += '"';
    *out += ch;
  }
  *out += '"';
}

// Writes a flat table: the category travels in each row as a group path, so the category calls do
// nothing and a category without cards leaves no trace.
class CsvWriter : public Writer {
 public:
  void Begin(std::string* out) override {
    *out += "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\r\n";
  }
  void BeginCategory(const std::u16string&, uint32_t, bool, std::string*) override {}
  void Card(const CardOut& c, std::string* out) override {
    const std::string time = IsoTime(c.modified);
    // Ten values in the order of the header row; the loop below counts to 10, so a new column has
    // to change all three. The wallet's one time serves as both modified and created.
    const std::string values[] = {Utf16ToUtf8(GroupPath(c.category)), Utf16ToUtf8(c.name), Utf16ToUtf8(c.user),
                                  Utf16ToUtf8(c.password), Utf16ToUtf8(c.url), Utf16ToUtf8(NotesWithRest(c)),
                                  "", "0", time, time};
    for (size_t i = 0; i < 10; ++i) {
      if (i > 0) *out += ',';
      CsvField(values[i], out);
    }
    *out += "\r\n";
  }
  void EndCategory(std::string*) override {}
  void End(std::string*) override {}
};

// Nests cards in categories and places the commas by counting. Attachments appear by name only,
// without their data.
class JsonExportWriter : public Writer {
 public:
  void Begin(std::string* out) override { *out += "{\"format\":\"safebinder-cards\",\"version\":1,\"categories\":["; }
  void BeginCategory(const std::u16string& name, uint32_t, bool isProtected, std::string* out) override {
    // A comma goes before every category but the first. cards_ starts again at 0 below, because
    // each category opens a new array.
    if (categories_++ > 0) *out += ',';
    JsonWriter j;
    j.BeginObject().Field("name", name).Flag("protected", isProtected);
    // The writer closes nothing here: the cards follow inside the object.
    *out += j.str() + ",\"cards\":[";
    cards_ = 0;
  }
  void Card(const CardOut& c, std::string* out) override {
    if (cards_++ > 0) *out += ',';
    JsonWriter j;
    j.BeginObject().Field("name", c.name).Field("category", c.category).Field("type", c.typeName);
    j.Field("modified", IsoTime(c.modified).c_str()).Key("fields").BeginArray();
    for (const FieldOut& f : c.fields) {
      j.BeginObject().Field("label", f.label).Field("kind", KindName(f.kind)).Flag("hidden", f.hidden);
      j.Field("value", f.value).EndObject();
    }
    j.EndArray().Field("notes", c.notes).Key("attachments").BeginArray();
    for (const Attachment& a : c.attachments) j.String(a.name);
    j.EndArray().EndObject();
    *out += j.str();
  }
  // Closes the cards array and the category object that BeginCategory left open; End does the same
  // for the outermost pair.
  void EndCategory(std::string* out) override { *out += "]}"; }
  void End(std::string* out) override { *out += "]}\n"; }

 private:
  size_t categories_ = 0, cards_ = 0;
};

void XmlText(const std::u16string& v, std::string* out) {
  const std::string u = Utf16ToUtf8(v);
  // Bytes are taken as unsigned so that the parts of multi-byte characters, 0x80 and above, do not
  // compare as negative and get replaced as control characters.
  for (unsigned char ch : u) {
    switch (ch) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      default:
        // XML 1.0 has no place for other control characters.
        if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') *out += "\xEF\xBF\xBD";
        else *out += static_cast<char>(ch);
    }
  }
}

// Encodes three bytes as four digits and pads the rest: "Ma" gives "TWE=" and "M" alone gives
// "TQ==". Empty input adds nothing.
void Base64(const uint8_t* p, size_t n, std::string* out) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    *out += kDigits[v >> 18];
    *out += kDigits[(v >> 12) & 63];
    *out += kDigits[(v >> 6) & 63];
    *out += kDigits[v & 63];
  }
  if (i < n) {
    uint32_t v = uint32_t(p[i]) << 16;
    if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
    *out += kDigits[v >> 18];
    *out += kDigits[(v >> 12) & 63];
    *out += i + 1 < n ? kDigits[(v >> 6) & 63] : '=';
    *out += '=';
  }
}

// A 16-byte UUID made from a number, so the same wallet exports the same way.
std::string Uuid(uint32_t kind, uint32_t id) {
  // The kind keeps equal numbers apart: 0 is the root group, 1 a group, 2 an entry. The last four
  // bytes stay zero, and the 16 bytes come out as 24 Base64 characters.
  uint8_t b[16] = {'S', 'B', 'M', 'X'};
  PutU32(b + 4, kind);
  PutU32(b + 8, id);
  std::string s;
  Base64(b, sizeof b, &s);
  return s;
}

// Writes nested groups. Begin opens the Root group that End closes, so everything between lies
// inside it. The entry counter runs across the whole export, which keeps the entry ids distinct.
class KeePassXmlWriter : public Writer {
 public:
  void Begin(std::string* out) override {
    *out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile>\n<Meta>\n"
            "<Generator>safebinder-cli</Generator>\n<RecycleBinEnabled>False</RecycleBinEnabled>\n</Meta>\n"
            "<Root>\n<Group>\n<UUID>" + Uuid(0, 0) + "</UUID>\n<Name>Root</Name>\n";
  }
  void BeginCategory(const std::u16string& name, uint32_t id, bool, std::string* out) override {
    *out += "<Group>\n<UUID>" + Uuid(1, id) + "</UUID>\n<Name>";
    XmlText(name, out);
    *out += "</Name>\n";
  }
  void Card(const CardOut& c, std::string* out) override {
    *out += "<Entry>\n<UUID>" + Uuid(2, ++entries_) + "</UUID>\n";
    const std::string t = IsoTime(c.modified);
    *out += "<Times><CreationTime>" + t + "</CreationTime><LastModificationTime>" + t +
            "</LastModificationTime></Times>\n";
    // The five standard keys count as taken from the start, so a field labelled "Title" cannot
    // repeat the card's own title.
    std::map<std::u16string, int> used = {{u"Title", 1}, {u"UserName", 1}, {u"Password", 1}, {u"URL", 1}, {u"Notes", 1}};
    String(u"Title", c.name, false, out);
    String(u"UserName", c.user, false, out);
    String(u"Password", c.password, true, out);
    String(u"URL", c.url, false, out);
    String(u"Notes", c.notes, false, out);
    // Each remaining field a custom string; keys are unique in an entry.
    for (size_t i : c.rest) {
      const FieldOut& f = c.fields[i];
      std::u16string key = f.label.empty() ? u"Field" : f.label;
      // The reference stays valid when used grows below, because a map does not move its elements.
      int& n = used[key];
      // A first use keeps the label as it is. For a field labelled "Title" the count is already 1,
      // so it moves to 2 and the key "Title 2" is tried; the loop goes on while a numbered key is
      // itself taken.
      if (n++ > 0) {
        std::u16string numbered;
        do {
          Utf8ToUtf16(Utf16ToUtf8(key) + " " + std::to_string(n++), &numbered);
        } while (used.count(numbered) != 0);
        key = numbered;
        used[key] = 1;
      }
      String(key, f.value, f.hidden, out);
    }
    for (const Attachment& a : c.attachments) {
      *out += "<Binary><Key>";
      XmlText(a.name, out);
      *out += "</Key><Value>";
      Base64(a.data, a.size, out);
      *out += "</Value></Binary>\n";
    }
    *out += "</Entry>\n";
  }
  void EndCategory(std::string* out) override { *out += "</Group>\n"; }
  void End(std::string* out) override { *out += "</Group>\n<DeletedObjects/>\n</Root>\n</KeePassFile>\n"; }

 private:
  static void String(const std::u16string& key, const std::u16string& value, bool hidden, std::string* out) {
    *out += "<String><Key>";
    XmlText(key, out);
    *out += hidden ? "</Key><Value ProtectInMemory=\"True\">" : "</Key><Value>";
    XmlText(value, out);
    *out += "</Value></String>\n";
  }
  uint32_t entries_ = 0;
};

}  // namespace

// Matches the whole name, case included; for an unknown name, out is left untouched.
bool ExportFormatByName(const std::string& name, ExportFormat* out) {
  static const std::pair<const char*, ExportFormat> kNames[] = {{"text", ExportFormat::Text},
                                                                {"csv", ExportFormat::Csv},
                                                                {"json", ExportFormat::Json},
                                                                {"keepass-xml", ExportFormat::KeePassXml}};
  for (const auto& n : kNames) {
    if (name == n.first) {
      *out = n.second;
      return true;
    }
  }
  return false;
}

ExportStatus ExportWalletAs(WalletDocument& doc, ExportFormat format, const ExportSink& sink) {
  std::unique_ptr<Writer> writer;
  switch (format) {
    case ExportFormat::Csv: writer.reset(new CsvWriter); break;
    case ExportFormat::Json: writer.reset(new JsonExportWriter); break;
    case ExportFormat::KeePassXml: writer.reset(new KeePassXmlWriter); break;
    // Text has a name in the table above but no writer here, so it is refused before the wallet is
    // read.
    case ExportFormat::Text: return ExportStatus::NotOpen;
  }
  std::string chunk;
  // Every piece holds secrets: wiped once handed on.
  auto flush = [&]() {
    // An empty buffer counts as success without calling the sink. The buffer is wiped and cleared
    // even when the sink refuses the piece, so it is not offered twice.
    const bool ok = chunk.empty() || sink(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    if (!chunk.empty()) WipeMemory(&chunk[0], chunk.size());
    chunk.clear();
    return ok;
  };
  try {
    RecordList records;
    doc.ListRecords(&records);
    std::vector<const ListedRecord*> categories;
    std::map<uint32_t, std::vector<uint32_t>> cards;  // category id: card ids in file order
    for (const ListedRecord& r : records) {
      if (r.isCard) cards[r.categoryId].push_back(r.id);
      else categories.push_back(&r);
    }
    if (categories.empty()) return ExportStatus::NoCategories;
    std::vector<CategoryRecord> cats;
    for (const ListedRecord* lc : categories) {
      CategoryRecord cat;
      // A listed category that cannot be read is passed over, and its cards with it, unless
      // another one has the same id.
      if (doc.GetCategory(lc->id, &cat)) cats.push_back(cat);
    }
    ExportStatus failed = ExportStatus::Done;
    // A category's cards; a category id stored twice shows its cards once.
    auto writeCards = [&](const CategoryRecord& cat) {
      // Returns false only after setting failed, which the loops below check to stop the export. A
      // category without cards is no failure.
      auto list = cards.find(cat.id);
      if (list == cards.end()) return true;
      const std::u16string category = FixedText(cat.name);
      for (uint32_t id : list->second) {
        CardRecord card;
        SecureBytes data;
        uint32_t length = 0;
        if (!doc.ReadCard(id, &card, &data, &length)) {
          // Without the key, a card that cannot be read is reported as needing one; with the key,
          // the cause must be something else.
          failed = doc.HasKey() ? ExportStatus::NotOpen : ExportStatus::KeyRequired;
          return false;
        }
        const std::vector<CardItem> items = SplitItems(data.data(), length);  // the attachments point into it
        CardOut out;
        Describe(card, items, category, &out);
        writer->Card(out, &chunk);
        // Handing on pieces of about 64 KiB keeps the whole wallet from piling up in memory. The
        // check follows a complete card, so one large attachment can make a piece much bigger.
        if (chunk.size() >= 64 * 1024 && !flush()) {
          failed = ExportStatus::CannotCreate;
          return false;
        }
      }
      // Removing the list is what keeps a second category with the same id from writing these
      // cards again.
      cards.erase(list);
      return true;
    };
    writer->Begin(&chunk);
    if (format == ExportFormat::KeePassXml) {
      GroupNode root;
      for (const CategoryRecord& cat : cats) {
        GroupNode* node = &root;
        for (const std::u16string& part : PathParts(FixedText(cat.name))) node = node->Child(part);
        // Points into cats, which is complete by now; adding to it later would leave these
        // pointers dangling.
        node->categories.push_back(&cat);
      }
      // Groups are numbered as they are written, not by category id: "A / B" needs a group A even
      // when no category has that name.
      uint32_t groups = 0;
      // Depth-first, without recursion: (node, next child) pairs.
      std::vector<std::pair<GroupNode*, size_t>> stack;
      for (auto& top : root.children) stack.emplace_back(top.get(), 0);
      // The back of the vector is taken first, so reversing puts the first top-level group on top
      // and keeps the wallet's order.
      std::reverse(stack.begin(), stack.end());
      while (!stack.empty()) {
        auto& [node, next] = stack.back();
        // Zero means the node is seen for the first time: its group is opened and its own cards
        // are written before any child. On each return from a child, next is at least 1, so this
        // is not repeated.
        if (next == 0) {
          writer->BeginCategory(node->name, ++groups, true, &chunk);
          for (const CategoryRecord* c : node->categories)
            if (!writeCards(*c)) break;
          // The inner break leaves only the loop over categories; this one ends the walk.
          if (failed != ExportStatus::Done) break;
        }
        if (next < node->children.size()) {
          // next is advanced before the push, because emplace_back may move the stack's storage
          // and leave node and next dangling. The continue then fetches them anew.
          GroupNode* child = node->children[next++].get();
          stack.emplace_back(child, 0);
          continue;
        }
        writer->EndCategory(&chunk);
        stack.pop_back();
      }
    } else {
      for (const CategoryRecord& cat : cats) {
        writer->BeginCategory(FixedText(cat.name), cat.id, cat.protectedFlag != 0, &chunk);
        if (!writeCards(cat)) break;
        writer->EndCategory(&chunk);
      }
    }
    if (failed != ExportStatus::Done) {
      // Wipes what has not been handed on. Earlier pieces are already with the sink, so after a
      // failure the caller holds an incomplete export.
      if (!chunk.empty()) WipeMemory(&chunk[0], chunk.size());
      return failed;
    }
    writer->End(&chunk);
    return flush() ? ExportStatus::Done : ExportStatus::CannotCreate;
  } catch (const std::bad_alloc&) {
    if (!chunk.empty()) WipeMemory(&chunk[0], chunk.size());
    return ExportStatus::NoMemory;
  }
}

}  // namespace cli
}  // namespace sb
