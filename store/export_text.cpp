#include "store/export_text.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "res/res_text.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/card_types.h"
#include "store/codepage.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sb {
namespace {

std::u16string Ascii(const char* s) {
  std::u16string out;
  for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}

std::u16string Number(int64_t v) { return Ascii(std::to_string(v).c_str()); }

// Day of the week, 0 Sunday, from the date itself (Sakamoto's method).
int DayOfWeek(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 1 || m > 12) return 0;
  if (m < 3) y -= 1;
  int w = (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
  return w < 0 ? w + 7 : w;
}

std::u16string UsShortDate(const SystemTime& t) {
  return Number(t.month) + u"/" + Number(t.day) + u"/" + Number(t.year);
}

std::u16string UsLongDate(const SystemTime& t) {
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  std::u16string month = t.month >= 1 && t.month <= 12 ? Ascii(kMonths[t.month - 1]) : Number(t.month);
  return Ascii(kDays[DayOfWeek(t.year, t.month, t.day)]) + u", " + month + u" " + Number(t.day) +
         u", " + Number(t.year);
}

DateFormatter g_shortDate = nullptr;
DateFormatter g_longDate = nullptr;

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// The text writer of the export: each line converted separately into the
// code page, CR LF, gathered in a buffer that goes to `sink` whenever it
// fills. The buffer holds decrypted data, so it is wiped after every hand-over.
class ExportWriter {
 public:
  using Sink = std::function<bool(const char*, size_t)>;
  explicit ExportWriter(Sink sink) : sink_(std::move(sink)), buf_(kBuffer) {}
  ~ExportWriter() { WipeMemory(buf_.data(), buf_.size()); }
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  void Text(const char16_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = p[i];
      if (c < 0x80 && used_ < buf_.size()) {  // the common case: plain ASCII, room left
        buf_[used_++] = static_cast<char>(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
        ++i;  // one character, one "?"
        Byte('?');
        continue;
      }
      Byte(static_cast<char>(Cp1252FromUnicode(c)));
    }
  }
  void Text(const std::u16string& s) { Text(s.data(), s.size()); }
  void Bytes(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(p[i]);
  }
  void Line(const std::u16string& text) {
    Text(text);
    Blank();
  }
  void Blank() { Bytes("\r\n", 2); }
  // Hands the rest to the sink; false when any hand-over failed.
  bool Finish() {
    Drain();
    return ok_;
  }

 private:
  static constexpr size_t kBuffer = 64 * 1024;
  void Byte(char c) {
    if (used_ == buf_.size()) Drain();
    buf_[used_++] = c;
  }
  void Drain() {
    if (used_ > 0 && ok_) ok_ = sink_(buf_.data(), used_);
    WipeMemory(buf_.data(), used_);
    used_ = 0;
  }

  Sink sink_;
  std::vector<char> buf_;
  size_t used_ = 0;
  bool ok_ = true;
};

std::u16string BaseName(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

// What the export lists: each category with its cards, both by name. Cards
// are kept as id and name only; their data is read one card at a time while
// the text is written.
struct ExportCard {
  uint32_t id = 0;
  std::u16string name;
  bool needsKey = false;  // encrypted data, and the document has no key
};
struct ExportCategory {
  std::u16string name;
  uint32_t id = 0;
  std::vector<ExportCard>* cards = nullptr;  // shared by categories of one id
};
struct ExportPlan {
  std::vector<ExportCategory> categories;
  std::unordered_map<uint32_t, std::vector<ExportCard>> cardsByCategory;
  std::vector<ExportCard> none;  // the cards of a category without any
};

template <class Item>
void SortByName(std::vector<Item>* items) {
  std::stable_sort(items->begin(), items->end(), [](const Item& a, const Item& b) {
    return CompareNamesIgnoringCase(a.name, b.name) < 0;
  });
}

ExportStatus PlanExport(WalletDocument& doc, ExportPlan* plan) {
  if (!doc.IsOpen()) return ExportStatus::NotOpen;
  const bool hasKey = doc.HasKey();
  doc.VisitRecords([&](const StreamRecord& r) {
    if (!r.isCard) {
      plan->categories.push_back({FixedText(r.category.name), r.category.id, nullptr});
      return true;
    }
    const bool needsKey = r.card.dataEncrypted != 0 && r.card.dataLength != 0 && !hasKey;
    plan->cardsByCategory[r.card.categoryId].push_back({r.card.id, FixedText(r.card.name), needsKey});
    return true;
  });
  if (plan->categories.empty()) return ExportStatus::NoCategories;
  SortByName(&plan->categories);
  for (ExportCategory& c : plan->categories) {
    auto found = plan->cardsByCategory.find(c.id);
    c.cards = found != plan->cardsByCategory.end() ? &found->second : &plan->none;
    // Only cards under a category that exists are written, so only they count.
    for (const ExportCard& card : *c.cards)
      if (card.needsKey) return ExportStatus::KeyRequired;
  }
  for (auto& group : plan->cardsByCategory) SortByName(&group.second);
  return ExportStatus::Done;
}

// Card types and their labels in the code page, looked up once per export.
class TypeCache {
 public:
  struct Entry {
    bool known = false;
    CardTypeView type;
    std::vector<std::u16string> labels;  // per field, in the type's order
  };
  const Entry& Get(uint32_t key) {
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    Entry e;
    e.known = ResolveCardType(key, &e.type);
    if (e.known) {
      for (const CardTypeFieldView& f : e.type.fields)
        e.labels.push_back(e.type.custom ? f.labelText : std::u16string(ResText(f.labelId)));
    }
    return entries_.emplace(key, std::move(e)).first->second;
  }

 private:
  std::unordered_map<uint32_t, Entry> entries_;
};

// The text of an item's value: UTF-16LE up to its first 0 (as TextOf).
void ValueText(const uint8_t* v, uint32_t len, std::u16string* out) {
  out->clear();
  for (uint32_t i = 0; i + 1 < len; i += 2) {
    const char16_t c = static_cast<char16_t>(GetU16(v + i));
    if (c == 0) break;
    out->push_back(c);
  }
}

void WriteCard(WalletDocument& doc, TypeCache& types, const ExportCard& card, ExportWriter& w,
               std::u16string* scratch) {
  w.Bytes("[", 1);
  w.Text(card.name);
  w.Bytes("]", 1);
  w.Blank();
  // The stored card of this id (the first record of it), with its data.
  CardRecord stored;
  SecureBytes data;
  uint32_t length = 0;
  if (!doc.ReadCard(card.id, &stored, &data, &length)) return;  // only the name line
  if (stored.dataLength == 0) {
    w.Line(ResText(IDS_EXPORT_NO_DATA));
    w.Blank();
  } else {
    const TypeCache::Entry& t = types.Get(stored.cardTypeKey);
    if (t.known) {
      FieldBuffer items;
      items.AttachForReading(data.data(), length);
      const uint8_t* v = nullptr;
      uint32_t len = 0;
      for (size_t i = 0; i < t.type.fields.size(); ++i) {
        if (!items.Find(t.type.fields[i].key, &v, &len)) continue;
        ValueText(v, len, scratch);
        if (scratch->empty()) continue;
        w.Text(t.labels[i]);
        w.Bytes(": ", 2);
        w.Text(*scratch);
        w.Blank();
      }
      if (items.Find(ITEM_NOTES, &v, &len)) {
        ValueText(v, len, scratch);
        if (!scratch->empty()) {
          w.Text(ResText(IDS_EXPORT_NOTES));
          w.Bytes(":", 1);
          w.Blank();
          w.Line(*scratch);
        }
      }
    }
  }
  if (!scratch->empty()) WipeMemory(&(*scratch)[0], scratch->size() * sizeof(char16_t));
  w.Blank();
  w.Blank();
}

void WriteExport(WalletDocument& doc, const ExportPlan& plan, const SystemTime& today, ExportWriter& w) {
  w.Line(FormatText(ResText(IDS_EXPORT_TITLE), {BaseName(doc.GetPath())}));
  w.Line(FormatLongDate(today));
  w.Blank();
  const std::u16string dashes(40, u'-');
  TypeCache types;
  std::u16string scratch;
  for (const ExportCategory& c : plan.categories) {
    w.Line(dashes);
    w.Line(FormatText(ResText(IDS_EXPORT_CATEGORY), {c.name, static_cast<uint64_t>(c.cards->size())}));
    w.Line(dashes);
    w.Blank();
    for (const ExportCard& card : *c.cards) WriteCard(doc, types, card, w, &scratch);
  }
}

}  // namespace

std::u16string FormatText(const std::u16string& format, std::initializer_list<FormatArg> args) {
  std::u16string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c != u'%' || i + 1 >= format.size()) {
      out.push_back(c);
      continue;
    }
    if (format[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (format[j] == u'l' && j + 1 < format.size()) ++j;
    char16_t conversion = format[j];
    bool text = conversion == u's' || conversion == u'S';
    bool number = conversion == u'd' || conversion == u'i' || conversion == u'u';
    if (!text && !number) {
      out.push_back(c);
      continue;
    }
    if (next != args.end()) {
      const FormatArg& a = *next++;
      if (a.isText) {
        out += a.text;
      } else if (conversion == u'u') {
        out += Number(static_cast<int64_t>(static_cast<uint32_t>(a.number)));
      } else {
        out += Number(a.number);
      }
    }
    i = j;
  }
  return out;
}

void SetDateFormats(DateFormatter shortDate, DateFormatter longDate) {
  g_shortDate = shortDate;
  g_longDate = longDate;
}

std::u16string FormatShortDate(const SystemTime& local) {
  return g_shortDate != nullptr ? g_shortDate(local) : UsShortDate(local);
}

std::u16string FormatLongDate(const SystemTime& local) {
  return g_longDate != nullptr ? g_longDate(local) : UsLongDate(local);
}

int CompareNamesIgnoringCase(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]);
    char16_t y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::vector<FieldLine> CardFieldLines(const CardTypeView& type, const uint8_t* data,
                                      uint32_t length) {
  std::vector<FieldLine> lines;
  FieldBuffer items;
  items.AttachForReading(data, data != nullptr ? length : 0);
  for (const CardTypeFieldView& f : type.fields) {
    std::u16string value = items.TextOf(f.key);
    if (value.empty()) continue;
    std::u16string label = type.custom ? f.labelText : std::u16string(ResText(f.labelId));
    lines.push_back({label, value});
  }
  return lines;
}

ExportStatus ComposeExportText(WalletDocument& doc, const SystemTime& today, std::string* out) {
  out->clear();
  try {
    ExportPlan plan;
    const ExportStatus status = PlanExport(doc, &plan);
    if (status != ExportStatus::Done) return status;
    ExportWriter w([out](const char* p, size_t n) {
      out->append(p, n);
      return true;
    });
    WriteExport(doc, plan, today, w);
    w.Finish();
    return ExportStatus::Done;
  } catch (const std::bad_alloc&) {
    if (!out->empty()) WipeMemory(&(*out)[0], out->size());
    out->clear();
    return ExportStatus::NoMemory;
  }
}

ExportStatus ExportWalletText(WalletDocument& doc, const std::u16string& path, FileSystem& fs) {
  // The wallet (or its journal) is never the file replaced, whatever the path.
  if (doc.IsWalletOrJournal(path)) return ExportStatus::CannotReplace;
  // Written beside the target a piece at a time (under a name made
  // exclusively, never through a link), then put in its place in one step:
  // an existing file is replaced only once the text is complete.
  std::u16string temp;
  std::unique_ptr<File> file;
  auto discard = [&](ExportStatus status) {
    file.reset();
    if (!temp.empty()) fs.Remove(temp);
    return status;
  };
  try {
    ExportPlan plan;
    const ExportStatus status = PlanExport(doc, &plan);
    if (status != ExportStatus::Done) return status;
    file = CreateUniqueBeside(fs, path, u".part-", &temp);
    if (file == nullptr) return ExportStatus::CannotCreate;
    uint64_t at = 0;
    ExportWriter w([&](const char* p, size_t n) {
      if (file->WriteAt(at, p, n) != static_cast<int64_t>(n)) return false;
      at += n;
      return true;
    });
    WriteExport(doc, plan, NowLocal(), w);
    if (!w.Finish() || !file->Flush()) return discard(ExportStatus::CannotCreate);
  } catch (const std::bad_alloc&) {
    return discard(ExportStatus::NoMemory);
  }
  file.reset();
  if (!fs.Rename(temp, path)) {
    fs.Remove(temp);
    return ExportStatus::CannotReplace;
  }
  fs.FlushFolder(path);
  return ExportStatus::Done;
}

std::u16string AdjustExportPath(const std::u16string& chosen) {
  std::u16string path = chosen;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') path.erase(0, 1);
  if (!path.empty() && path.back() == u'.') path += u"txt";
  return path;
}

}  // namespace sb
