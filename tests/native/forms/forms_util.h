// Helpers of the forms tests: text files in both encodings, fixture paths,
// a fixed resource table and card data.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "res/res_text.h"
#include "store/field_buffer.h"

namespace formstest {

inline std::u16string U(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Lines joined with CR LF (each one ended by it unless `lastWithoutCrLf`).
inline std::u16string JoinLines(const std::vector<std::u16string>& lines, bool lastWithoutCrLf = false) {
  std::u16string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    s += lines[i];
    if (!(lastWithoutCrLf && i + 1 == lines.size())) s += u"\r\n";
  }
  return s;
}

// 8-bit bytes: each UTF-16 unit below 256 as one byte (tests use Latin-1
// letters that Windows-1252 shares).
inline std::vector<uint8_t> Narrow(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) b.push_back(static_cast<uint8_t>(c));
  return b;
}

inline std::vector<uint8_t> Wide(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  return b;
}

inline std::string FixturePath(const std::string& name) {
#ifdef _WIN32
  return std::string("Z:") + SB_FORMS_FIXTURES + "/" + name;
#else
  return std::string(SB_FORMS_FIXTURES) + "/" + name;
#endif
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A resource table of the test's own, so expected texts do not follow the
// library's wording. Numbers not listed read as empty, as a missing string does.
inline std::map<uint32_t, std::u16string>& TestStrings() {
  static std::map<uint32_t, std::u16string> strings;
  return strings;
}
inline const char16_t* TestResText(uint32_t id) {
  auto it = TestStrings().find(id);
  return it == TestStrings().end() ? u"" : it->second.c_str();
}
class TestStringTable {
 public:
  explicit TestStringTable(const std::map<uint32_t, std::u16string>& strings) {
    TestStrings() = strings;
    sb::SetResTextProvider(&TestResText);
  }
  ~TestStringTable() { sb::SetResTextProvider(nullptr); }
};

struct Item {
  uint32_t key;
  std::u16string text;
};
// An item list of text items, in the order given.
inline std::vector<uint8_t> CardData(const std::vector<Item>& items) {
  sb::FieldBuffer b;
  b.Allocate(64 * 1024);
  for (const Item& i : items) b.AppendText(i.key, i.text);
  return std::vector<uint8_t>(b.data(), b.data() + b.length());
}

}  // namespace formstest

#include <filesystem>

namespace formstest {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    static int n = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("sb_forms_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" + std::to_string(++n));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::u16string File(const std::string& name) const { return (path_ / name).u16string(); }
  std::filesystem::path Path(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace formstest
