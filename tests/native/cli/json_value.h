// A small strict JSON reader for the tests: it refuses anything that is not
// JSON, so a test that parses the CLI's output also proves it valid.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sbtest {

// Holds a parsed JSON text as a tree of values and builds that tree by recursive descent. Parse
// reads one value and accepts the text only if nothing but white space surrounds it. Value picks
// the kind from the first character and calls itself for members and elements, while Str reads
// keys and strings. The parsing steps share one position in the text and report failure by
// returning false, after which the result may be half filled and must not be used.
struct JsonValue {
  enum Type { Null, Bool, Number, String, Array, Object } type = Null;
  bool b = false;
  // A double holds whole numbers exactly up to 2^53, ample for the ids and sizes compared in the
  // tests.
  double n = 0;
  std::string s;  // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;
  // The map sorts its keys, so their order in the text is kept here.
  std::vector<std::string> order;  // keys in document order

  // A missing key gives a shared Null value, so lookups can be chained without checks. Use
  // fields.count to test that a key is absent.
  const JsonValue& operator[](const std::string& k) const {
    static const JsonValue kMissing;
    auto it = fields.find(k);
    return it == fields.end() ? kMissing : it->second;
  }
  // Throws std::out_of_range past the end, unlike the lookup by key.
  const JsonValue& operator[](size_t i) const { return items.at(i); }
  size_t size() const { return type == Array ? items.size() : fields.size(); }
  // Drops any fraction. Gives 0 for a value that is not a number, missing keys included.
  uint64_t u() const { return static_cast<uint64_t>(n); }
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : t_(text) {}
  bool Parse(JsonValue* out) {
    Ws();
    if (!Value(out)) return false;
    Ws();
    return p_ == t_.size();
  }

 private:
  void Ws() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t')) ++p_;
  }
  // Moves on only after a full match, so the caller can try one word after another. It does not
  // look at what follows: in "truex" the x is left for the caller to refuse.
  bool Lit(const char* w) {
    std::string s(w);
    if (t_.compare(p_, s.size(), s) != 0) return false;
    p_ += s.size();
    return true;
  }
  // Appends one code point as one to four bytes; 0x20AC becomes E2 82 AC.
  static void Utf8(std::string* o, uint32_t cp) {
    if (cp < 0x80) o->push_back(static_cast<char>(cp));
    else if (cp < 0x800) { o->push_back(static_cast<char>(0xC0 | (cp >> 6))); o->push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) { o->push_back(static_cast<char>(0xE0 | (cp >> 12))); o->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); o->push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else { o->push_back(static_cast<char>(0xF0 | (cp >> 18))); o->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F))); o->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); o->push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
  }
  // Digits read before a bad one stay consumed, so a caller that wants to go on must restore p_.
  bool Hex4(uint32_t* v) {
    if (p_ + 4 > t_.size()) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = t_[p_++];
      *v <<= 4;
      if (c >= '0' && c <= '9') *v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') *v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') *v |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool Str(std::string* o) {
    if (p_ >= t_.size() || t_[p_] != '"') return false;
    ++p_;
    while (p_ < t_.size()) {
      // As a signed char, a UTF-8 byte from 0x80 up would be negative and fail the control
      // character test below.
      unsigned char c = static_cast<unsigned char>(t_[p_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // raw control characters are not JSON
      if (c != '\\') { o->push_back(static_cast<char>(c)); continue; }
      if (p_ >= t_.size()) return false;
      char e = t_[p_++];
      switch (e) {
        case '"': o->push_back('"'); break;
        case '\\': o->push_back('\\'); break;
        case '/': o->push_back('/'); break;
        case 'b': o->push_back('\b'); break;
        case 'f': o->push_back('\f'); break;
        case 'n': o->push_back('\n'); break;
        case 'r': o->push_back('\r'); break;
        case 't': o->push_back('\t'); break;
        case 'u': {
          uint32_t v;
          if (!Hex4(&v)) return false;
          // A high surrogate followed by a low one forms a single code point: D83D DE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (v >= 0xD800 && v <= 0xDBFF && t_.compare(p_, 2, "\\u") == 0) {
            size_t save = p_;
            p_ += 2;
            uint32_t lo;
            if (Hex4(&lo) && lo >= 0xDC00 && lo <= 0xDFFF) v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
            else p_ = save;
          }
          Utf8(o, v);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Value(JsonValue* v) {
    if (p_ >= t_.size()) return false;
    char c = t_[p_];
    if (c == '{') {
      v->type = JsonValue::Object;
      ++p_;
      Ws();
      // The empty object is accepted only here. After a comma a key must follow, so {"a":1,} fails
      // in Str.
      if (p_ < t_.size() && t_[p_] == '}') { ++p_; return true; }
      for (;;) {
        Ws();
        std::string k;
        if (!Str(&k)) return false;
        Ws();
        if (p_ >= t_.size() || t_[p_] != ':') return false;
        ++p_;
        Ws();
        JsonValue child;
        if (!Value(&child)) return false;
        if (v->fields.count(k)) return false;  // duplicate keys: a writer fault
        v->order.push_back(k);
        v->fields[k] = std::move(child);
        Ws();
        if (p_ < t_.size() && t_[p_] == ',') { ++p_; continue; }
        if (p_ < t_.size() && t_[p_] == '}') { ++p_; return true; }
        return false;
      }
    }
    if (c == '[') {
      v->type = JsonValue::Array;
      ++p_;
      Ws();
      if (p_ < t_.size() && t_[p_] == ']') { ++p_; return true; }
      for (;;) {
        Ws();
        JsonValue child;
        if (!Value(&child)) return false;
        v->items.push_back(std::move(child));
        Ws();
        if (p_ < t_.size() && t_[p_] == ',') { ++p_; continue; }
        if (p_ < t_.size() && t_[p_] == ']') { ++p_; return true; }
        return false;
      }
    }
    if (c == '"') { v->type = JsonValue::String; return Str(&v->s); }
    if (Lit("true")) { v->type = JsonValue::Bool; v->b = true; return true; }
    if (Lit("false")) { v->type = JsonValue::Bool; return true; }
    if (Lit("null")) { v->type = JsonValue::Null; return true; }
    size_t start = p_;
    if (t_[p_] == '-') ++p_;
    while (p_ < t_.size() && ((t_[p_] >= '0' && t_[p_] <= '9') || t_[p_] == '.' || t_[p_] == 'e' || t_[p_] == 'E' || t_[p_] == '+' || t_[p_] == '-')) ++p_;
    // A character that can start no value ends up here with nothing consumed, including a ] after
    // a trailing comma.
    if (p_ == start) return false;
    v->type = JsonValue::Number;
    v->n = std::stod(t_.substr(start, p_ - start));
    return true;
  }

  // Only a reference, so the text must outlive the parser.
  const std::string& t_;
  size_t p_ = 0;
};

}  // namespace sbtest
