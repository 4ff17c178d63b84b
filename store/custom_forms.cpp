/*
 * Turns a text file of card type definitions into custom card types and presents them as the same
 * views the built-in types use. A Parser takes characters from a ByteSource, groups them into CR
 * LF lines, strips comments and feeds each non-empty line to a small state machine that fills one
 * form at a time. CustomForms::Load runs that parser twice over the file, first to count and then
 * to store. The program-wide list behind CustomFormsList is the one the installed resolver
 * searches, so keys resolve only after a successful load into that list.
 */
#include "store/custom_forms.h"

#include <algorithm>
#include <new>

#include "store/bytes.h"
#include "store/codepage.h"

namespace sb {
namespace {

constexpr char kSignature[] = "<HalcyonForgeSafebinderCustomForms.1>";
constexpr size_t kSignatureChars = sizeof(kSignature) - 1;
// In bytes, so a piece holds up to 512 characters of a narrow file but 256 of a wide one.
constexpr size_t kReadPiece = 512;     // bytes of one signature check or line read
constexpr size_t kMaxLineChars = 255;  // a longer line is cut here
// Wide enough for 4294967295. A sign counts as one of the ten characters.
constexpr size_t kMaxNumberChars = 10;
// Allows at most 99; Accept then lowers the count to the number of fields.
constexpr size_t kMaxHeadlineChars = 2;

struct Keyword {
  const char* text;
  FieldKind kind;
  bool hidden;
};
// The order decides: the first keyword found anywhere in a field line wins.
constexpr Keyword kKeywords[] = {
    {"SBF_DEFAULT", FieldKind::Default, false},
    {"SBF_PIN", FieldKind::Default, true},
    {"SBF_UPPERALL", FieldKind::UpperAll, false},
    {"SBF_UPPERFIRST", FieldKind::UpperFirst, false},
    {"SBF_URL", FieldKind::Url, false},
    {"SBF_EMAIL", FieldKind::Email, false},
    {"SBF_TEL", FieldKind::Telephone, false},
    {"SBF_LINK", FieldKind::Link, false},
    {"SBF_DATE", FieldKind::Date, false},
    {"SBF_TIME", FieldKind::Time, false},
    {"SBF_YESNO", FieldKind::YesNo, false},
};

// Where the parser's bytes come from: a file (read through a small buffer)
// or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read at `offset`, fewer at the end; -1 on an error.
  virtual int64_t ReadAt(uint64_t offset, uint8_t* buf, size_t size) = 0;
};

// Borrows the bytes: they must outlive the source and the parser that reads from it.
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  int64_t ReadAt(uint64_t offset, uint8_t* buf, size_t size) override {
    if (offset >= size_) return 0;
    size_t n = std::min(size, static_cast<size_t>(size_ - offset));
    std::copy(bytes_ + offset, bytes_ + offset + n, buf);
    return static_cast<int64_t>(n);
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

// The parser asks for one or two bytes at a time; the buffer turns that into about one file read
// per 4096 bytes. The File is borrowed and must stay open while the source is used.
class FileSource : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}
  int64_t ReadAt(uint64_t offset, uint8_t* buf, size_t size) override {
    // Serve from the buffer; refill it at `offset` when it misses.
    if (offset < start_ || offset + size > start_ + have_) {
      // A request past the end also misses and reads again, which is how the end shows. With a
      // 100-byte file, a request for 1 byte at offset 100 refills with 0 bytes and returns 0.
      int64_t n = ReadFully(file_, offset, buffer_, sizeof buffer_);
      if (n < 0) return -1;
      start_ = offset;
      have_ = static_cast<size_t>(n);
    }
    size_t from = static_cast<size_t>(offset - start_);
    // The test keeps have_ - from from wrapping around, for instance when the refill brought
    // nothing.
    size_t n = from < have_ ? std::min(size, have_ - from) : 0;
    std::copy(buffer_ + from, buffer_ + from + n, buf);
    return static_cast<int64_t>(n);
  }

 private:
  File& file_;
  uint8_t buffer_[4096];
  uint64_t start_ = 0;
  size_t have_ = 0;
};

// One read of at most 512 bytes: up to and including the first CR LF.
struct Piece {
  std::u16string text;  // without the CR LF
  bool crlf = false;    // ended by CR LF
  bool atEnd = false;   // no whole character follows in the file
};

// Serves for one Run: the position, state and accepted count are set at construction and not
// reset. A null `out` makes it count forms without storing them.
class Parser {
 public:
  Parser(ByteSource& src, std::vector<CustomCardType>* out, size_t maxStored)
      : src_(src), out_(out), maxStored_(maxStored) {}

  int Run(FormsLoadStatus* status, size_t* accepted);

 private:
  // A form's lines must come in this order: name, key, headline count, then fields. Empty and
  // comment-only lines are dropped before the state machine, so they do not use up a step.
  enum class State { Outside, ExpectName, ExpectKey, ExpectHeadline, Fields };

  bool ReadChar(char16_t* c);
  bool ReadPiece(Piece* piece);
  bool ProcessLine(const std::u16string& line);  // false: syntax error
  bool ParseField(const std::u16string& line);
  void Accept();

  ByteSource& src_;
  std::vector<CustomCardType>* out_;
  size_t maxStored_;
  bool wide_ = false;
  // Once set it stays set, so an error met in the middle of a piece, or in the signature's line,
  // still ends Run with ReadFailed.
  bool readError_ = false;
  uint64_t pos_ = 0;
  State state_ = State::Outside;
  CustomCardType work_;
  size_t accepted_ = 0;
};

// Folds A to Z only and needs equal length, so "<MYFORM>" matches "<MyForm>" but "<MyForm> x" does
// not.
bool EqualsIgnoringCase(const std::u16string& s, const char* ascii) {
  size_t i = 0;
  for (; ascii[i] != 0; ++i) {
    if (i >= s.size()) return false;
    char16_t a = s[i];
    char16_t b = static_cast<char16_t>(ascii[i]);
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return i == s.size();
}

// Case matters here, unlike for the form tags: a field line with "sbf_pin" and no other keyword is
// a syntax error.
bool Contains(const std::u16string& s, const char* ascii) {
  std::u16string needle;
  for (const char* p = ascii; *p != 0; ++p) needle.push_back(static_cast<char16_t>(*p));
  return s.find(needle) != std::u16string::npos;
}

// An optional sign, then digits up to the first other character; no digits
// give 0. The value is taken modulo 2^32, so "-5" is 4294967291.
uint32_t DecimalValue(const std::u16string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
    negative = s[i] == u'-';
    ++i;
  }
  uint64_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + static_cast<uint64_t>(s[i] - u'0');
    // Dropping bits above the 40th leaves the low 32 unchanged and keeps v * 10 from overflowing.
    // "9999999999" gives 9999999999 - 2 * 4294967296 = 1410065407.
    v &= 0xFFFFFFFFFFull;  // keeps the low 32 bits exact whatever the length
  }
  uint32_t low = static_cast<uint32_t>(v);
  return negative ? static_cast<uint32_t>(0u - low) : low;
}

// Cut at the first ";" (and at a NUL, where a C string would end), and at
// 255 characters; trailing spaces removed.
std::u16string CleanLine(std::u16string text) {
  if (text.size() > kMaxLineChars) text.resize(kMaxLineChars);
  // The explicit length 2 puts the NUL into the search set; without it the string would end there
  // and only ";" would be found. "<MyForm> ; note" is cut to "<MyForm> " and then trimmed to
  // "<MyForm>".
  size_t cut = text.find_first_of(std::u16string(u";\0", 2));
  if (cut != std::u16string::npos) text.resize(cut);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// Keeps at most N - 1 characters and fills the rest with zeros, so the field ends with a
// terminator and holds nothing of an earlier text.
template <size_t N>
void SetCut(char16_t (&field)[N], const std::u16string& text) {
  size_t n = std::min(text.size(), N - 1);
  for (size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : u'\0';
}

// The position moves only past a whole character. A short read returns false without being an
// error: it means the end of the source.
bool Parser::ReadChar(char16_t* c) {
  uint8_t b[2];
  size_t want = wide_ ? 2 : 1;
  int64_t n = src_.ReadAt(pos_, b, want);
  if (n < 0) readError_ = true;
  if (n != static_cast<int64_t>(want)) return false;
  pos_ += want;
  *c = wide_ ? static_cast<char16_t>(b[0] | (b[1] << 8)) : Cp1252ToUnicode(b[0]);
  return true;
}

bool Parser::ReadPiece(Piece* piece) {
  piece->text.clear();
  piece->crlf = false;
  size_t unit = wide_ ? 2 : 1;
  for (size_t bytes = 0; bytes < kReadPiece; bytes += unit) {
    char16_t c;
    if (!ReadChar(&c)) break;
    // Only CR LF ends a line; a lone CR or LF stays in the text as a character.
    if (c == u'\n' && !piece->text.empty() && piece->text.back() == u'\r') {
      piece->text.pop_back();
      piece->crlf = true;
      break;
    }
    piece->text.push_back(c);
  }
  // Looks ahead without moving pos_, so the caller learns now whether this was the last piece. In
  // a wide file, a single leftover byte counts as the end.
  uint8_t probe[2];
  int64_t n = src_.ReadAt(pos_, probe, unit);
  if (n < 0) readError_ = true;
  piece->atEnd = n != static_cast<int64_t>(unit);
  return !readError_;
}

// A form without fields or with a key below kMinCustomFormKey is dropped silently, not reported as
// an error. The count goes up even when nothing is stored, which is what Load's first pass relies
// on. Duplicate keys are accepted.
void Parser::Accept() {
  if (work_.fieldCount == 0 || work_.key < kMinCustomFormKey) return;
  ++accepted_;
  if (out_ != nullptr && out_->size() < maxStored_) {
    CustomCardType form = work_;
    form.icon = kCustomCardIcon;
    form.reserved = 0;
    // A headline count of 5 on a form with 3 fields becomes 3.
    form.headlineCount = std::min(form.headlineCount, form.fieldCount);
    out_->push_back(form);
  }
}

// Splits a line into key, keyword and label at runs of spaces. In "1001 SBF_PIN Card PIN" keyEnd
// is 4, second is 5, secondEnd is 12 and label is 13, giving key 1001, a hidden Default field and
// the label "Card PIN". CleanLine has removed trailing spaces, so a line without a label has no
// second gap and fails.
bool Parser::ParseField(const std::u16string& line) {
  const Keyword* keyword = nullptr;
  for (const Keyword& k : kKeywords) {
    if (Contains(line, k.text)) {
      keyword = &k;
      break;
    }
  }
  if (keyword == nullptr) return false;
  size_t keyEnd = line.find(u' ');
  if (keyEnd == std::u16string::npos) return false;
  size_t second = line.find_first_not_of(u' ', keyEnd);
  if (second == std::u16string::npos) return false;
  size_t secondEnd = line.find(u' ', second);
  if (secondEnd == std::u16string::npos) return false;
  size_t label = line.find_first_not_of(u' ', secondEnd);
  if (label == std::u16string::npos) label = line.size();
  if (keyEnd > kMaxNumberChars) return false;

  // Indexing here relies on ProcessLine having checked fieldCount against kMaxCardFields. The
  // count rises only after every check has passed.
  CustomCardTypeField& f = work_.fields[work_.fieldCount++];
  f = CustomCardTypeField();
  f.key = DecimalValue(line.substr(0, keyEnd));
  f.kind = static_cast<uint32_t>(keyword->kind);
  f.hidden = keyword->hidden ? 1 : 0;
  SetCut(f.label, line.substr(label));
  return true;
}

// The two tags are tested before the state, so they work anywhere and cannot serve as a form's
// name. A "<MyForm>" inside an unfinished form discards that form and starts afresh.
bool Parser::ProcessLine(const std::u16string& line) {
  if (EqualsIgnoringCase(line, "<MyForm>")) {
    work_ = CustomCardType();
    state_ = State::ExpectName;
    return true;
  }
  if (EqualsIgnoringCase(line, "<EndForm>")) {
    Accept();
    // A stray second "<EndForm>" must not accept the same form again.
    work_ = CustomCardType();
    state_ = State::Outside;
    return true;
  }
  switch (state_) {
    case State::Outside:
      return true;
    case State::ExpectName:
      SetCut(work_.name, line);
      state_ = State::ExpectKey;
      return true;
    case State::ExpectKey:
      if (line.size() > kMaxNumberChars) return false;
      work_.key = DecimalValue(line);
      state_ = State::ExpectHeadline;
      return true;
    case State::ExpectHeadline:
      if (line.size() > kMaxHeadlineChars) return false;
      work_.headlineCount = DecimalValue(line);
      state_ = State::Fields;
      return true;
    case State::Fields:
      // Lines beyond the fiftieth field are skipped without a syntax check; the form itself is
      // still accepted.
      if (work_.fieldCount >= kMaxCardFields) return true;
      return ParseField(line);
  }
  return true;
}

int Parser::Run(FormsLoadStatus* status, size_t* accepted) {
  FormsLoadStatus local;
  FormsLoadStatus& st = status != nullptr ? *status : local;
  st = FormsLoadStatus();

  // The signature, in either encoding, at byte 0 of the first 512 bytes.
  uint8_t head[kReadPiece];
  int64_t got = src_.ReadAt(0, head, sizeof head);
  if (got < 0) {
    st.error = FormsError::ReadFailed;
    return 0;
  }
  size_t have = static_cast<size_t>(got);
  // The signature decides the encoding: plain bytes mean Windows-1252, each byte followed by a
  // zero means UTF-16 little-endian. It must start at byte 0 and match case, so a byte order mark
  // before it gives NoSignature.
  bool narrow = have >= kSignatureChars;
  for (size_t i = 0; narrow && i < kSignatureChars; ++i)
    narrow = head[i] == static_cast<uint8_t>(kSignature[i]);
  bool wide = !narrow && have >= 2 * kSignatureChars;
  for (size_t i = 0; wide && i < kSignatureChars; ++i)
    wide = head[2 * i] == static_cast<uint8_t>(kSignature[i]) && head[2 * i + 1] == 0;
  if (!narrow && !wide) {
    st.error = FormsError::NoSignature;
    return 0;
  }
  // Must be set before the first ReadPiece, since it fixes the size of a character for all reading
  // that follows.
  wide_ = wide;

  // The rest of the signature's line is ignored.
  Piece piece;
  pos_ = 0;
  ReadPiece(&piece);
  uint32_t crlfs = piece.crlf ? 1 : 0;

  for (bool first = true;; first = false) {
    // Counts CR LFs, not pieces: after the signature's line crlfs is 1, so the next line is
    // reported as 2, and the parts of a line longer than one piece share a number.
    uint32_t line = 1 + crlfs;
    if (!ReadPiece(&piece)) break;
    if (piece.crlf) ++crlfs;
    bool endsFile = !piece.crlf && piece.atEnd;
    // Text after the last CR LF is not processed, unless it is the first piece after the
    // signature's. An "<EndForm>" therefore needs its CR LF for the form to count.
    if (endsFile && !first) break;
    std::u16string text = CleanLine(piece.text);
    if (!text.empty() && !ProcessLine(text)) {
      st.error = FormsError::SyntaxError;
      st.line = line;
      return 0;
    }
    if (piece.atEnd) break;
  }
  if (readError_) {
    st.error = FormsError::ReadFailed;
    return 0;
  }
  if (accepted != nullptr) *accepted = accepted_;
  return 1;
}

// `out` may be null when the caller only wants to know whether the key exists.
bool ResolveCustomCardType(uint32_t key, CardTypeView* out) {
  const CustomCardType* form = CustomFormByKey(key);
  if (form == nullptr) return false;
  if (out != nullptr) *out = ViewOfCustomCardType(*form);
  return true;
}

}  // namespace

std::u16string DescribeFormsStatus(const FormsLoadStatus& status) {
  switch (status.error) {
    case FormsError::None:
      return u"loaded";
    case FormsError::CannotOpen:
      return u"cannot open the file or it is empty";
    case FormsError::NoSignature:
      return u"no signature";
    case FormsError::SyntaxError: {
      std::u16string s = u"syntax error at line ";
      std::string digits = std::to_string(status.line);
      for (char c : digits) s.push_back(static_cast<char16_t>(c));
      return s;
    }
    case FormsError::NoMemory:
      return u"out of memory";
    case FormsError::ReadFailed:
      return u"cannot read the file";
  }
  return u"failed";
}

// Parses in a single pass and leaves the program's list and the resolver alone. Forms are appended
// to `out`, which is not cleared first; those accepted before a syntax error stay in it although
// the result is 0.
int ParseCustomForms(const uint8_t* bytes, size_t size, std::vector<CustomCardType>* out,
                     FormsLoadStatus* status) {
  FormsLoadStatus local;
  FormsLoadStatus& st = status != nullptr ? *status : local;
  if (bytes == nullptr || size == 0) {
    st = FormsLoadStatus();
    st.error = FormsError::CannotOpen;
    return 0;
  }
  try {
    MemorySource src(bytes, size);
    Parser parser(src, out, static_cast<size_t>(-1));
    return parser.Run(&st, nullptr);
  } catch (const std::bad_alloc&) {
    st.error = FormsError::NoMemory;
    return 0;
  }
}

// Returns 1 on success, also for a file with no acceptable form, and 0 on failure. The old list is
// emptied first, so a failed load leaves no forms, and pointers obtained earlier from ByIndex or
// ByKey become invalid.
int CustomForms::Load(FileSystem& fs, const std::u16string& path, FormsLoadStatus* status) {
  FormsLoadStatus local;
  FormsLoadStatus& st = status != nullptr ? *status : local;
  st = FormsLoadStatus();
  InstallCustomFormsResolver();
  forms_.clear();
  forms_.shrink_to_fit();

  std::unique_ptr<File> file = fs.Open(path, OpenMode::kReadShared);
  if (file == nullptr || file->Size() <= 0) {
    st.error = FormsError::CannotOpen;
    return 0;
  }
  try {
    // First pass: count the accepted forms. Second pass: store them.
    size_t count = 0;
    {
      FileSource src(*file);
      Parser counter(src, nullptr, 0);
      if (!counter.Run(&st, &count)) return 0;
    }
    if (count == 0) return 1;
    // Filled apart from forms_ and swapped in only when the second pass succeeds, so a failure
    // halfway leaves no partial list.
    std::vector<CustomCardType> forms;
    forms.reserve(count);
    FileSource src(*file);
    // The limit `count` keeps the vector within its reserved size even if the file has gained
    // forms since the first pass.
    Parser storer(src, &forms, count);
    if (!storer.Run(&st, nullptr)) return 0;
    forms_.swap(forms);
    return 1;
  } catch (const std::bad_alloc&) {
    forms_.clear();
    st.error = FormsError::NoMemory;
    return 0;
  }
}

void CustomForms::Unload() {
  forms_.clear();
  forms_.shrink_to_fit();
}

const CustomCardType* CustomForms::ByIndex(uint32_t index) const {
  return index < forms_.size() ? &forms_[index] : nullptr;
}

// With duplicate keys the form that comes first in the file wins; the later one can be reached by
// index only.
const CustomCardType* CustomForms::ByKey(uint32_t key) const {
  for (const CustomCardType& f : forms_)
    if (f.key == key) return &f;
  return nullptr;
}

CustomForms& CustomFormsList() {
  static CustomForms list;
  return list;
}

int LoadCustomForms(FileSystem& fs, const std::u16string& path, FormsLoadStatus* status) {
  return CustomFormsList().Load(fs, path, status);
}
void UnloadCustomForms() { CustomFormsList().Unload(); }
uint32_t CustomFormCount() { return CustomFormsList().Count(); }
const CustomCardType* CustomFormByIndex(uint32_t index) { return CustomFormsList().ByIndex(index); }
const CustomCardType* CustomFormByKey(uint32_t key) { return CustomFormsList().ByKey(key); }

// Texts are copied into the view, so it stays usable after the list is unloaded. nameId and
// labelId keep their 0, which marks the texts as the ones to show.
CardTypeView ViewOfCustomCardType(const CustomCardType& form) {
  CardTypeView v;
  v.key = form.key;
  v.nameText = FixedText(form.name);
  v.icon = form.icon;
  v.custom = true;
  // Limits both counts again, so the loop stays within kMaxCardFields for a form that did not pass
  // through Accept.
  uint32_t n = std::min<uint32_t>(form.fieldCount, kMaxCardFields);
  v.headlineCount = std::min(form.headlineCount, n);
  v.fields.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    CardTypeFieldView f;
    f.key = form.fields[i].key;
    f.labelText = FixedText(form.fields[i].label);
    f.kind = static_cast<FieldKind>(form.fields[i].kind);
    f.hidden = form.fields[i].hidden != 0;
    v.fields.push_back(f);
  }
  return v;
}

void InstallCustomFormsResolver() { SetCustomCardTypeResolver(&ResolveCustomCardType); }

}  // namespace sb
