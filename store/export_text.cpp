#include "store/export_text.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "res/res_text.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/card_types.h"
#include "store/codepage.h"
#include "store/field_buffer.h"
#include "store/rc4.h"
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


// ---- Text in the code page ---------------------------------------------------
// The export's text is converted a run at a time: four ASCII characters per
// step where they come, the code page's table only for the rest. A
// surrogate pair is one character, one "?".

uint8_t* ConvertChar(char16_t c, char16_t next, bool hasNext, size_t* used, uint8_t* o) {
  if (c >= 0xD800 && c <= 0xDBFF && hasNext && next >= 0xDC00 && next <= 0xDFFF) {
    *used = 2;
    *o++ = '?';
    return o;
  }
  *used = 1;
  *o++ = Cp1252FromUnicode(c);
  return o;
}

constexpr uint64_t kHighBits = 0xFF80FF80FF80FF80ull;  // set in a lane of anything but ASCII

// Four UTF-16 units in the lanes of w, all ASCII: their four bytes.
inline void PutFourAscii(uint64_t w, uint8_t* o) {
  o[0] = static_cast<uint8_t>(w);
  o[1] = static_cast<uint8_t>(w >> 16);
  o[2] = static_cast<uint8_t>(w >> 32);
  o[3] = static_cast<uint8_t>(w >> 48);
}

// `n` characters of text; returns the end of what was written (at most n bytes).
uint8_t* ConvertText(const char16_t* p, size_t n, uint8_t* o) {
  size_t i = 0;
  while (i < n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n - i >= 4) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & kHighBits) == 0) {
        PutFourAscii(w, o);
        o += 4;
        i += 4;
        continue;
      }
    }
#endif
    const char16_t c = p[i];
    if (c < 0x80) {
      *o++ = static_cast<uint8_t>(c);
      ++i;
      continue;
    }
    size_t used = 1;
    o = ConvertChar(c, i + 1 < n ? p[i + 1] : 0, i + 1 < n, &used, o);
    i += used;
  }
  return o;
}

std::string CodePageText(const std::u16string& s) { return ToCp1252(s); }

// The text of an item's value (UTF-16LE up to its first 0, as TextOf reads
// it) converted; returns the end of what was written (at most len / 2 bytes).
uint8_t* ConvertValue(const uint8_t* v, uint32_t len, uint8_t* o) {
  const size_t n = len / 2;
  size_t i = 0;
  while (i < n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n - i >= 4) {
      uint64_t w;
      std::memcpy(&w, v + 2 * i, 8);
      // All ASCII and none of them 0: the lanes' low bytes are all set.
      const uint64_t zeroLane = (w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull;
      if ((w & kHighBits) == 0 && zeroLane == 0) {
        PutFourAscii(w, o);
        o += 4;
        i += 4;
        continue;
      }
    }
#endif
    const char16_t c = static_cast<char16_t>(GetU16(v + 2 * i));
    if (c == 0) break;
    if (c < 0x80) {
      *o++ = static_cast<uint8_t>(c);
      ++i;
      continue;
    }
    const bool hasNext = i + 1 < n;
    const char16_t next = hasNext ? static_cast<char16_t>(GetU16(v + 2 * i + 2)) : 0;
    size_t used = 1;
    o = ConvertChar(c, next, hasNext && next != 0, &used, o);
    i += used;
  }
  return o;
}

// A growing buffer of export text. It holds decrypted data, so whatever it
// held is wiped when it is emptied, grown or freed. Missing memory throws
// std::bad_alloc.
class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer() { Free(); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  const uint8_t* data() const { return buf_.get(); }
  size_t size() const { return used_; }
  void Clear() {
    WipeMemory(buf_.get(), used_);
    used_ = 0;
  }
  void Bytes(const void* p, size_t n) {
    std::memcpy(Room(n), p, n);
    used_ += n;
  }
  void Bytes(const std::string& s) { Bytes(s.data(), s.size()); }
  void Crlf() { Bytes("\r\n", 2); }
  void Text(const char16_t* p, size_t n) { used_ = static_cast<size_t>(ConvertText(p, n, Room(n)) - buf_.get()); }
  void Value(const uint8_t* v, uint32_t len) {
    used_ = static_cast<size_t>(ConvertValue(v, len, Room(len / 2)) - buf_.get());
  }

 private:
  uint8_t* Room(size_t n) {
    if (capacity_ - used_ < n) Grow(n);
    return buf_.get() + used_;
  }
  void Grow(size_t n) {
    const size_t capacity = std::max<size_t>({capacity_ * 2, used_ + n, 4096});
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
    if (used_ > 0) std::memcpy(bigger.get(), buf_.get(), used_);
    Free();
    buf_ = std::move(bigger);
    capacity_ = capacity;
  }
  void Free() {
    WipeMemory(buf_.get(), used_);
    buf_.reset();
    capacity_ = 0;
  }

  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

std::u16string BaseName(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

// ---- The plan: what goes out, in which order ---------------------------------
// One walk over the records makes it. Each card keeps its place in the file
// and its name, not its data; the data is read card by card as the text is
// written. A card shows the data of the first record of its id, as ReadCard
// would find it.
struct PlanCard {
  uint64_t offset = 0;      // the record whose data the card shows
  uint32_t id = 0;
  uint32_t dataLength = 0;  // of that record
  uint32_t categoryId = 0;
  uint32_t nameAt = 0;      // in ExportPlan::names
  uint16_t nameLength = 0;
  uint32_t typeKey = 0;     // of the card's own record
};
struct PlanCategory {
  std::u16string name;
  uint32_t id = 0;
  uint32_t group = 0;  // categories of one id share one group of cards
};
struct ExportPlan {
  uint64_t walked = 0;  // the file size the walk went by
  std::vector<PlanCategory> categories;  // by name
  std::vector<PlanCard> cards;           // in file order
  std::vector<char16_t> names;
  std::vector<uint32_t> order;       // card indices, group after group, each by name
  std::vector<size_t> groupStart;    // into order; one more entry than groups
};

char16_t FoldCase(char16_t c);

// Sorting by name as CompareNamesIgnoringCase, ties in file order. Eight
// folded characters as two numbers compare most names at once; they are taken
// after the folded prefix every name of the group shares ("Card 1", "Card 2").
struct SortKey {
  uint64_t high = 0, low = 0;
  uint32_t card = 0;
};

const char16_t* NameOf(const ExportPlan& plan, const PlanCard& c) { return plan.names.data() + c.nameAt; }

size_t SharedPrefix(const ExportPlan& plan, const uint32_t* first, size_t count) {
  if (count < 2) return 0;
  const PlanCard& a = plan.cards[first[0]];
  size_t shared = a.nameLength;
  for (size_t i = 1; i < count && shared > 0; ++i) {
    const PlanCard& b = plan.cards[first[i]];
    const size_t n = std::min<size_t>(shared, b.nameLength);
    size_t k = 0;
    while (k < n && FoldCase(NameOf(plan, a)[k]) == FoldCase(NameOf(plan, b)[k])) ++k;
    shared = k;
  }
  return shared;
}

SortKey KeyOf(const ExportPlan& plan, uint32_t index, size_t from) {
  const PlanCard& c = plan.cards[index];
  const char16_t* name = NameOf(plan, c);
  SortKey k;
  k.card = index;
  for (size_t i = 0; i < 8; ++i) {
    const uint64_t ch = from + i < c.nameLength ? FoldCase(name[from + i]) : 0;  // names hold no 0
    if (i < 4) {
      k.high |= ch << (48 - 16 * i);
    } else {
      k.low |= ch << (48 - 16 * (i - 4));
    }
  }
  return k;
}

void SortGroup(const ExportPlan& plan, uint32_t* first, size_t count) {
  const size_t from = SharedPrefix(plan, first, count);
  std::vector<SortKey> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = KeyOf(plan, first[i], from);
  std::sort(keys.begin(), keys.end(), [&plan, from](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    const PlanCard& x = plan.cards[a.card];
    const PlanCard& y = plan.cards[b.card];
    if (x.nameLength > from + 8 || y.nameLength > from + 8) {
      const char16_t* p = NameOf(plan, x);
      const char16_t* q = NameOf(plan, y);
      const size_t n = std::min(x.nameLength, y.nameLength);
      for (size_t i = from + 8; i < n; ++i) {
        const char16_t f = FoldCase(p[i]), g = FoldCase(q[i]);
        if (f != g) return f < g;
      }
      if (x.nameLength != y.nameLength) return x.nameLength < y.nameLength;
    }
    return a.card < b.card;
  });
  for (size_t i = 0; i < count; ++i) first[i] = keys[i].card;
}

// A card id stored more than once shows the data of its first record.
void PointDuplicatesAtTheFirst(ExportPlan* plan) {
  std::vector<std::pair<uint32_t, uint32_t>> ids(plan->cards.size());
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = {plan->cards[i].id, static_cast<uint32_t>(i)};
  std::sort(ids.begin(), ids.end());
  size_t first = 0;  // the first record of the current id
  for (size_t i = 1; i < ids.size(); ++i) {
    if (ids[i].first != ids[first].first) {
      first = i;
      continue;
    }
    const PlanCard& source = plan->cards[ids[first].second];
    PlanCard& c = plan->cards[ids[i].second];
    c.offset = source.offset;
    c.dataLength = source.dataLength;
  }
}

ExportStatus PlanExport(WalletDocument& doc, ExportPlan* plan) {
  if (!doc.IsOpen()) return ExportStatus::NotOpen;
  const bool hasKey = doc.HasKey();
  bool needsKey = false, increasing = true;
  std::vector<bool> cardNeedsKey;
  uint32_t lastId = 0;
  doc.VisitRecordBytes(
      [&](uint64_t offset, const uint8_t* b) {
        if (GetU32(b) != CARD_TAG) {
          const CategoryRecord c = DecodeCategoryRecord(b);
          plan->categories.push_back({FixedText(c.name), c.id, 0});
          return true;
        }
        if (plan->cards.empty()) {
          // Room for as many cards as the file could hold, within a bound:
          // room never used costs no memory.
          plan->cards.reserve(static_cast<size_t>(std::min<uint64_t>(plan->walked / kRecordSize, 1u << 20)));
        }
        PlanCard c;
        c.offset = offset;
        c.id = GetU32(b + crd::kId);
        c.dataLength = GetU32(b + crd::kDataLength);
        c.categoryId = GetU32(b + crd::kCategoryId);
        c.typeKey = GetU32(b + crd::kCardTypeKey);
        const uint8_t* name = b + crd::kName;
        size_t n = 0;
        while (n < kCardNameChars && GetU16(name + 2 * n) != 0) ++n;
        c.nameAt = static_cast<uint32_t>(plan->names.size());
        c.nameLength = static_cast<uint16_t>(n);
        for (size_t i = 0; i < n; ++i) plan->names.push_back(static_cast<char16_t>(GetU16(name + 2 * i)));
        if (!plan->cards.empty() && c.id <= lastId) increasing = false;
        lastId = c.id;
        plan->cards.push_back(c);
        cardNeedsKey.push_back(GetU32(b + crd::kDataEncrypted) != 0 && c.dataLength != 0 && !hasKey);
        return true;
      },
      &plan->walked);
  if (plan->categories.empty()) return ExportStatus::NoCategories;
  std::stable_sort(plan->categories.begin(), plan->categories.end(),
                   [](const PlanCategory& a, const PlanCategory& b) {
                     return CompareNamesIgnoringCase(a.name, b.name) < 0;
                   });
  std::unordered_map<uint32_t, uint32_t> groupOf;
  for (PlanCategory& c : plan->categories)
    c.group = groupOf.emplace(c.id, static_cast<uint32_t>(groupOf.size())).first->second;
  const size_t groups = groupOf.size();
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> groupOfCard(plan->cards.size(), kNone);
  std::vector<size_t> count(groups + 1, 0);
  for (size_t i = 0; i < plan->cards.size(); ++i) {
    const auto g = groupOf.find(plan->cards[i].categoryId);
    if (g == groupOf.end()) continue;  // under no category: not written, so it does not count
    groupOfCard[i] = g->second;
    ++count[g->second + 1];
    needsKey = needsKey || cardNeedsKey[i];
  }
  if (needsKey) return ExportStatus::KeyRequired;
  if (!increasing) PointDuplicatesAtTheFirst(plan);
  // The cards of each group in file order, then by name.
  plan->groupStart.assign(groups + 1, 0);
  for (size_t g = 0; g < groups; ++g) plan->groupStart[g + 1] = plan->groupStart[g] + count[g + 1];
  plan->order.resize(plan->groupStart[groups]);
  std::vector<size_t> fill(plan->groupStart.begin(), plan->groupStart.end() - 1);
  for (size_t i = 0; i < plan->cards.size(); ++i)
    if (groupOfCard[i] != kNone) plan->order[fill[groupOfCard[i]]++] = static_cast<uint32_t>(i);
  for (size_t g = 0; g < groups; ++g)
    SortGroup(*plan, plan->order.data() + plan->groupStart[g], plan->groupStart[g + 1] - plan->groupStart[g]);
  return ExportStatus::Done;
}

// ---- Composing the text -------------------------------------------------------
// Card types and their labels in the code page, looked up once per export for
// every type the cards name, before any card is written; read-only after.
struct TypeText {
  bool known = false;
  std::vector<uint32_t> keys;       // the type's fields, in its order
  std::vector<std::string> labels;  // "Label: " per field
};

struct ExportTexts {
  std::unordered_map<uint32_t, TypeText> types;
  std::string noData;  // its line and a blank line
  std::string notes;   // "Notes:" and its line end
  std::vector<std::string> headings;  // per category (plan order)
  std::string head;    // title, date, blank line
};

void PrepareTexts(WalletDocument& doc, const ExportPlan& plan, const SystemTime& today, const DateFormats& dates,
                  ExportTexts* t) {
  for (const PlanCard& c : plan.cards) {
    if (t->types.count(c.typeKey) != 0) continue;
    TypeText& e = t->types[c.typeKey];
    CardTypeView type;
    e.known = ResolveCardType(c.typeKey, &type);
    if (!e.known) continue;
    for (const CardTypeFieldView& f : type.fields) {
      e.keys.push_back(f.key);
      e.labels.push_back(CodePageText(type.custom ? f.labelText : std::u16string(ResText(f.labelId))) + ": ");
    }
  }
  t->noData = CodePageText(ResText(IDS_EXPORT_NO_DATA)) + "\r\n\r\n";
  t->notes = CodePageText(ResText(IDS_EXPORT_NOTES)) + ":\r\n";
  t->head = CodePageText(FormatText(ResText(IDS_EXPORT_TITLE), {BaseName(doc.GetPath())})) + "\r\n" +
            CodePageText(FormatLongDate(today, dates)) + "\r\n\r\n";
  const std::string dashes = std::string(40, '-') + "\r\n";
  for (const PlanCategory& c : plan.categories) {
    const uint64_t cards = plan.groupStart[c.group + 1] - plan.groupStart[c.group];
    t->headings.push_back(dashes + CodePageText(FormatText(ResText(IDS_EXPORT_CATEGORY), {c.name, cards})) +
                          "\r\n" + dashes + "\r\n");
  }
}

// One card's lines: its name, then (when its data can be read) its fields and
// notes, or the no-data line. `data` is the reader's scratch buffer.
// The reading side of one composing thread: its scratch buffer and keystream.
struct CardReader {
  SecureBytes data;
  Rc4Stream keystream;
};

void FormatCard(const WalletDocument& doc, const ExportPlan& plan, const ExportTexts& texts, const PlanCard& card,
                CardReader* reader, TextBuffer* out) {
  out->Bytes("[", 1);
  out->Text(plan.names.data() + card.nameAt, card.nameLength);
  out->Bytes("]\r\n", 3);
  uint32_t length = 0;
  if (!doc.ReadCardAt(card.offset, card.id, card.dataLength, plan.walked, &reader->data, &length,
                      &reader->keystream))
    return;
  const uint8_t* record = reader->data.data();
  if (card.dataLength == 0) {
    out->Bytes(texts.noData);
  } else {
    const auto type = texts.types.find(GetU32(record + crd::kCardTypeKey));
    if (type != texts.types.end() && type->second.known) {
      const TypeText& t = type->second;
      FieldBuffer items;
      items.AttachForReading(record + kRecordSize, length);
      const uint8_t* v = nullptr;
      uint32_t len = 0;
      for (size_t i = 0; i < t.keys.size(); ++i) {
        if (!items.Find(t.keys[i], &v, &len) || len < 2 || GetU16(v) == 0) continue;
        out->Bytes(t.labels[i]);
        out->Value(v, len);
        out->Crlf();
      }
      if (items.Find(ITEM_NOTES, &v, &len) && len >= 2 && GetU16(v) != 0) {
        out->Bytes(texts.notes);
        out->Value(v, len);
        out->Crlf();
      }
    }
  }
  out->Bytes("\r\n\r\n", 4);
}

// A run of cards of one category, with the headings that come before it.
struct Batch {
  size_t headingsFrom = 0, headingsTo = 0;  // categories whose headings lead
  size_t category = 0;
  size_t first = 0, count = 0;              // into plan.order
  std::unique_ptr<TextBuffer> text;
  bool ready = false;
  bool noMemory = false;
};

std::vector<Batch> MakeBatches(const ExportPlan& plan, size_t batchCards) {
  std::vector<Batch> batches;
  size_t headings = 0;
  for (size_t c = 0; c < plan.categories.size(); ++c) {
    const uint32_t g = plan.categories[c].group;
    for (size_t at = plan.groupStart[g]; at < plan.groupStart[g + 1]; at += batchCards) {
      Batch b;
      b.headingsFrom = headings;
      b.headingsTo = headings = c + 1;
      b.category = c;
      b.first = at;
      b.count = std::min(batchCards, plan.groupStart[g + 1] - at);
      batches.push_back(std::move(b));
    }
  }
  return batches;
}

void FormatBatch(const WalletDocument& doc, const ExportPlan& plan, const ExportTexts& texts, Batch* b,
                 CardReader* reader, TextBuffer* out) {
  out->Clear();  // a buffer used before is wiped by the thread that takes it again
  for (size_t h = b->headingsFrom; h < b->headingsTo; ++h) out->Bytes(texts.headings[h]);
  for (size_t i = 0; i < b->count; ++i)
    FormatCard(doc, plan, texts, plan.cards[plan.order[b->first + i]], reader, out);
}

using Sink = std::function<bool(const uint8_t*, size_t)>;

// Composes the batches on a few threads, each into a buffer of its own, and
// hands them to the sink in order from the calling thread; at most `window`
// batches are composed ahead of the one being written, so the memory in use
// does not grow with the wallet. With no threads the calling thread composes
// each batch itself.
class BatchWriter {
 public:
  BatchWriter(const WalletDocument& doc, const ExportPlan& plan, const ExportTexts& texts,
              std::vector<Batch>* batches, unsigned threads)
      : doc_(doc), plan_(plan), texts_(texts), batches_(*batches), window_(2 * threads + 2) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the threads made so far do the work
      }
    }
  }
  ~BatchWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;

  // Each batch's text to the sink in order. NoMemory, CannotCreate (the sink
  // failed) or Done.
  ExportStatus Run(const Sink& sink) {
    CardReader reader;
    for (size_t k = 0; k < batches_.size(); ++k) {
      Batch& b = batches_[k];
      if (workers_.empty()) {
        if (!b.text) b.text = TakeBuffer();
        FormatBatch(doc_, plan_, texts_, &b, &reader, b.text.get());
      } else {
        std::unique_lock<std::mutex> lock(mutex_);
        limit_ = k + window_;
        work_.notify_all();
        done_.wait(lock, [&] { return b.ready; });
        if (b.noMemory) return ExportStatus::NoMemory;
      }
      const bool ok = sink(b.text->data(), b.text->size());
      std::lock_guard<std::mutex> lock(mutex_);
      spare_.push_back(std::move(b.text));
      if (!ok) return ExportStatus::CannotCreate;
    }
    return ExportStatus::Done;
  }

 private:
  std::unique_ptr<TextBuffer> TakeBuffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return std::unique_ptr<TextBuffer>(new TextBuffer);
    std::unique_ptr<TextBuffer> t = std::move(spare_.back());
    spare_.pop_back();
    return t;
  }
  void Work() {
    CardReader reader;
    for (;;) {
      Batch* b = nullptr;
      std::unique_ptr<TextBuffer> text;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return stop_ || (next_ < batches_.size() && next_ < limit_); });
        if (stop_) return;
        b = &batches_[next_++];
        if (!spare_.empty()) {
          text = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      bool noMemory = false;
      try {
        if (!text) text.reset(new TextBuffer);
        FormatBatch(doc_, plan_, texts_, b, &reader, text.get());
      } catch (const std::bad_alloc&) {
        noMemory = true;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        b->text = std::move(text);
        b->noMemory = noMemory || !b->text;
        b->ready = true;
      }
      done_.notify_one();
    }
  }

  const WalletDocument& doc_;
  const ExportPlan& plan_;
  const ExportTexts& texts_;
  std::vector<Batch>& batches_;
  const size_t window_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  size_t next_ = 0, limit_ = 0;
  bool stop_ = false;
  std::vector<std::unique_ptr<TextBuffer>> spare_;
};

unsigned ThreadsFor(const WalletDocument& doc, const ExportTuning& tuning, size_t batches) {
  if (!doc.ReadsFromAnyThread()) return 0;  // the file takes one reader at a time
  size_t n = tuning.threads;
  if (n == 0) n = std::min(std::max(std::thread::hardware_concurrency(), 1u), 16u);
  n = std::min(n, batches);
  return n > 1 ? static_cast<unsigned>(n) : 0;  // one: the caller's own thread
}

// The whole text to the sink: head, then the batches, then the headings of
// empty categories at the end.
ExportStatus WriteExport(WalletDocument& doc, const ExportPlan& plan, const SystemTime& today,
                         const ExportTuning& tuning, const Sink& sink) {
  ExportTexts texts;
  PrepareTexts(doc, plan, today, tuning.dates, &texts);
  std::vector<Batch> batches = MakeBatches(plan, tuning.batchCards != 0 ? tuning.batchCards : 128);
  if (!sink(reinterpret_cast<const uint8_t*>(texts.head.data()), texts.head.size())) return ExportStatus::CannotCreate;
  ExportStatus status;
  {
    BatchWriter writer(doc, plan, texts, &batches, ThreadsFor(doc, tuning, batches.size()));
    status = writer.Run(sink);
  }
  if (status != ExportStatus::Done) return status;
  std::string tail;
  for (size_t h = batches.empty() ? 0 : batches.back().headingsTo; h < texts.headings.size(); ++h)
    tail += texts.headings[h];
  if (!tail.empty() && !sink(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()))
    return ExportStatus::CannotCreate;
  return ExportStatus::Done;
}

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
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

std::u16string FormatShortDate(const SystemTime& local, const DateFormats& formats) {
  std::u16string s = formats.shortDate ? formats.shortDate(local) : std::u16string();
  return s.empty() ? UsShortDate(local) : s;
}

std::u16string FormatLongDate(const SystemTime& local, const DateFormats& formats) {
  std::u16string s = formats.longDate ? formats.longDate(local) : std::u16string();
  return s.empty() ? UsLongDate(local) : s;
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

ExportStatus ComposeExportText(WalletDocument& doc, const SystemTime& today, std::string* out,
                               const ExportTuning& tuning) {
  out->clear();
  try {
    ExportPlan plan;
    ExportStatus status = PlanExport(doc, &plan);
    if (status != ExportStatus::Done) return status;
    status = WriteExport(doc, plan, today, tuning, [out](const uint8_t* p, size_t n) {
      out->append(reinterpret_cast<const char*>(p), n);
      return true;
    });
    if (status == ExportStatus::Done) return status;
    if (!out->empty()) WipeMemory(&(*out)[0], out->size());
    out->clear();
    return status;
  } catch (const std::bad_alloc&) {
    if (!out->empty()) WipeMemory(&(*out)[0], out->size());
    out->clear();
    return ExportStatus::NoMemory;
  }
}

ExportStatus ExportWalletText(WalletDocument& doc, const std::u16string& path, FileSystem& fs,
                              const ExportTuning& tuning) {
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
    const ExportStatus planned = PlanExport(doc, &plan);
    if (planned != ExportStatus::Done) return planned;
    file = CreateUniqueBeside(fs, path, u".part-", &temp);
    if (file == nullptr) return ExportStatus::CannotCreate;
    uint64_t at = 0;
    const ExportStatus written = WriteExport(doc, plan, NowLocal(), tuning, [&](const uint8_t* p, size_t n) {
      if (file->WriteAt(at, p, n) != static_cast<int64_t>(n)) return false;
      at += n;
      return true;
    });
    if (written != ExportStatus::Done) return discard(written);
    if (!file->Flush()) return discard(ExportStatus::CannotCreate);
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

ExportStatus ExportWalletTextTo(WalletDocument& doc, const ExportSink& sink, const ExportTuning& tuning) {
  try {
    ExportPlan plan;
    const ExportStatus planned = PlanExport(doc, &plan);
    if (planned != ExportStatus::Done) return planned;
    return WriteExport(doc, plan, NowLocal(), tuning, sink);
  } catch (const std::bad_alloc&) {
    return ExportStatus::NoMemory;
  }
}

std::u16string AdjustExportPath(const std::u16string& chosen) {
  std::u16string path = chosen;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') path.erase(0, 1);
  if (!path.empty() && path.back() == u'.') path += u"txt";
  return path;
}

}  // namespace sb
