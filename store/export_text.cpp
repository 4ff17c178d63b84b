#include "store/export_text.h"

#include <algorithm>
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

// The text writer of the export: each line converted separately, CR LF.
class ExportWriter {
 public:
  explicit ExportWriter(std::string* out) : out_(*out) {}
  void Line(const std::u16string& text) {
    out_ += ToCp1252(text);
    out_ += "\r\n";
  }
  void Blank() { out_ += "\r\n"; }

 private:
  std::string& out_;
};

std::u16string BaseName(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

template <class Record>
void SortByName(std::vector<Record>* records) {
  std::stable_sort(records->begin(), records->end(), [](const Record& a, const Record& b) {
    return CompareNamesIgnoringCase(FixedText(a.name), FixedText(b.name)) < 0;
  });
}

// A card as the store holds it: the first record of its id with its data.
struct StoredCard {
  CardRecord record;
  SecureBytes data;
  bool readable = false;
};

void WriteCard(const std::unordered_map<uint32_t, StoredCard>& storedCards, const CardRecord& card,
               ExportWriter& w) {
  w.Line(FormatText(u"[%s]", {FixedText(card.name)}));
  const auto found = storedCards.find(card.id);
  if (found == storedCards.end() || !found->second.readable) return;  // only the name line
  const CardRecord& stored = found->second.record;
  const SecureBytes& data = found->second.data;
  const uint32_t length = static_cast<uint32_t>(data.size());
  if (stored.dataLength == 0) {
    w.Line(ResText(IDS_EXPORT_NO_DATA));
    w.Blank();
  } else {
    CardTypeView type;
    if (ResolveCardType(stored.cardTypeKey, &type)) {
      for (const FieldLine& f : CardFieldLines(type, data.data(), length))
        w.Line(FormatText(u"%s: %s", {f.label, f.value}));
      FieldBuffer items;
      items.AttachForReading(data.data(), length);
      std::u16string notes = items.TextOf(ITEM_NOTES);
      if (!notes.empty()) {
        w.Line(FormatText(u"%s:", {ResText(IDS_EXPORT_NOTES)}));
        w.Line(notes);
      }
    }
  }
  w.Blank();
  w.Blank();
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
  if (!doc.IsOpen()) return ExportStatus::NotOpen;
  try {
    std::vector<CategoryRecord> categories;
    doc.ListCategories(&categories);
    if (categories.empty()) return ExportStatus::NoCategories;
    SortByName(&categories);

    std::vector<std::vector<CardRecord>> cards(categories.size());
    for (size_t i = 0; i < categories.size(); ++i) {
      doc.ListCards(categories[i].id, &cards[i]);
      for (const CardRecord& c : cards[i])
        if (c.dataEncrypted != 0 && c.dataLength != 0 && !doc.HasKey())
          return ExportStatus::KeyRequired;
      SortByName(&cards[i]);
    }

    // Every card's data in one pass over the file; a lookup by id finds the
    // first record of that id, so that one is kept.
    std::unordered_map<uint32_t, StoredCard> storedCards;
    doc.ForEachCard([&](const CardRecord& r, const SecureBytes* data) {
      auto slot = storedCards.emplace(r.id, StoredCard());
      if (slot.second) {
        slot.first->second.record = r;
        slot.first->second.readable = data != nullptr;
        if (data) slot.first->second.data = *data;
      }
      return true;
    });

    out->clear();
    ExportWriter w(out);
    w.Line(FormatText(ResText(IDS_EXPORT_TITLE), {BaseName(doc.GetPath())}));
    w.Line(FormatLongDate(today));
    w.Blank();
    const std::u16string dashes(40, u'-');
    for (size_t i = 0; i < categories.size(); ++i) {
      w.Line(dashes);
      w.Line(FormatText(ResText(IDS_EXPORT_CATEGORY),
                        {FixedText(categories[i].name), static_cast<uint64_t>(cards[i].size())}));
      w.Line(dashes);
      w.Blank();
      for (const CardRecord& card : cards[i]) WriteCard(storedCards, card, w);
    }
    return ExportStatus::Done;
  } catch (const std::bad_alloc&) {
    out->clear();
    return ExportStatus::NoMemory;
  }
}

ExportStatus ExportWalletText(WalletDocument& doc, const std::u16string& path, FileSystem& fs) {
  std::string text;
  // The text holds every card's decrypted data: wiped on every way out.
  struct Wipe {
    std::string& s;
    ~Wipe() {
      if (!s.empty()) WipeMemory(&s[0], s.size());
    }
  } wipe{text};
  ExportStatus status = ComposeExportText(doc, NowLocal(), &text);
  if (status != ExportStatus::Done) return status;

  // Written beside the target, then put in its place in one step.
  const std::u16string temp = path + u".part";
  {
    std::unique_ptr<File> file = fs.Open(temp, OpenMode::kCreateAlways);
    if (file == nullptr) return ExportStatus::CannotCreate;
    bool ok = text.empty() ||
              file->WriteAt(0, text.data(), text.size()) == static_cast<int64_t>(text.size());
    ok = ok && file->Flush();
    if (!ok) {
      file.reset();
      fs.Remove(temp);
      return ExportStatus::CannotCreate;
    }
  }
  if (!fs.Rename(temp, path)) {
    fs.Remove(temp);
    return ExportStatus::CannotReplace;
  }
  return ExportStatus::Done;
}

std::u16string AdjustExportPath(const std::u16string& chosen) {
  std::u16string path = chosen;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') path.erase(0, 1);
  if (!path.empty() && path.back() == u'.') path += u"txt";
  return path;
}

}  // namespace sb
