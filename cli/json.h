// A small JSON writer for the --json outputs: compact, one document per
// call, commas placed by the writer. Strings go through JsonString
// (cli/text.h), so every output is valid JSON whatever the wallet holds.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/text.h"

namespace sb {
namespace cli {

class JsonWriter {
 public:
  JsonWriter& BeginObject() { Open('{'); return *this; }
  JsonWriter& EndObject() { Close('}'); return *this; }
  JsonWriter& BeginArray() { Open('['); return *this; }
  JsonWriter& EndArray() { Close(']'); return *this; }
  JsonWriter& Key(const char* key) {
    Separate();
    out_ += JsonString(std::string(key));
    out_ += ':';
    afterKey_ = true;
    return *this;
  }
  JsonWriter& String(const std::u16string& v) { Separate(); out_ += JsonString(v); return *this; }
  JsonWriter& String(const std::string& utf8) { Separate(); out_ += JsonString(utf8); return *this; }
  JsonWriter& Number(uint64_t v) { Separate(); out_ += std::to_string(v); return *this; }
  JsonWriter& Bool(bool v) { Separate(); out_ += v ? "true" : "false"; return *this; }
  JsonWriter& Null() { Separate(); out_ += "null"; return *this; }
  // A number already written as JSON text ("12.5").
  JsonWriter& Raw(const char* number) { Separate(); out_ += number; return *this; }
  // Shorthands for "key": value.
  JsonWriter& Field(const char* k, const std::u16string& v) { return Key(k).String(v); }
  JsonWriter& Field(const char* k, const char* v) { return Key(k).String(std::string(v)); }
  JsonWriter& Field(const char* k, uint64_t v) { return Key(k).Number(v); }
  JsonWriter& Flag(const char* k, bool v) { return Key(k).Bool(v); }

  const std::string& str() const { return out_; }
  // Hands the text so far to `out` once it holds at least `atLeast` bytes
  // and goes on after it, so a long document need not be held whole.
  void Drain(std::ostream& out, size_t atLeast = 0) {
    if (out_.size() < atLeast) return;
    out.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
  }

 private:
  void Separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) out_ += ',';
      first_.back() = false;
    }
  }
  void Open(char c) {
    Separate();
    out_ += c;
    first_.push_back(true);
  }
  void Close(char c) {
    out_ += c;
    first_.pop_back();
  }

  std::string out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

}  // namespace cli
}  // namespace sb
