// Shared pieces of the command tests: a wallet with a plain and a protected
// category and a few cards, card data, the raw bytes of files, the clipboard
// as another program sees it, and a save-file dialog answered by the test.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/wide.h"
#include "store/bytes.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sb {
namespace cmdtest {

constexpr uint32_t kBankType = 502;  // fields 503 (label 1200), 504, 505, ...
constexpr uint32_t kCustomType = 1001;  // the first form of two_forms.ccd
constexpr wchar_t kPassword[] = L"secret";

inline std::vector<uint8_t> CardData(const std::vector<std::pair<uint32_t, std::u16string>>& items) {
  FieldBuffer b;
  b.Allocate(4096);
  for (const auto& item : items) b.AppendText(item.first, item.second);
  return std::vector<uint8_t>(b.data(), b.data() + b.length());
}

inline uint32_t AddCard(WalletDocument& doc, uint32_t category, uint32_t type, const std::u16string& name,
                        const std::vector<uint8_t>& data, uint32_t icon = 33) {
  CardRecord r = NewCardRecord(CardDefaults());
  r.categoryId = category;
  r.cardTypeKey = type;
  r.icon = icon;
  SetFixedText(r.name, name);
  r.dataLength = static_cast<uint32_t>(data.size());
  return doc.SaveCard(r, data.empty() ? nullptr : data.data());
}

inline std::vector<uint8_t> ReadData(WalletDocument& doc, uint32_t id, CardRecord* record = nullptr) {
  CardRecord r;
  SecureBytes data;
  uint32_t length = 0;
  if (!doc.ReadCard(id, &r, &data, &length)) return {};
  if (record) *record = r;
  return std::vector<uint8_t>(data.begin(), data.begin() + length);
}

inline std::string FileBytes(const std::wstring& path) {
  std::string out;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(f);
  return out;
}

inline bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What the clipboard holds in `format` right now (empty when nothing).
inline std::string ClipboardBytes(UINT format) {
  std::string out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE h = GetClipboardData(format)) {
    if (const void* p = GlobalLock(h)) {
      out.assign(static_cast<const char*>(p), GlobalSize(h));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

inline std::wstring ClipboardText() {
  std::string bytes = ClipboardBytes(CF_UNICODETEXT);
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  return text.substr(0, text.find(L'\0'));
}

// Puts raw bytes on the clipboard in a format, as another program might.
inline bool PutClipboardBytes(UINT format, const std::string& bytes) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  if (void* p = GlobalLock(h)) {
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  bool ok = SetClipboardData(format, h) != nullptr;
  CloseClipboard();
  return ok;
}

inline void EmptyTheClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// A save-file dialog answered by the test: records what it was asked and
// answers with `answer` (empty: cancelled).
struct SaveDialogAnswer {
  static std::wstring answer;
  static std::wstring filter;
  static std::wstring defaultExtension;
  static DWORD flags;
  static int calls;
  static bool Answer(OPENFILENAMEW* ofn) {
    ++calls;
    const wchar_t* f = ofn->lpstrFilter;
    filter.clear();
    while (f && *f) {  // "a\0b\0\0" as "a|b|"
      filter += f;
      filter += L'|';
      f += wcslen(f) + 1;
    }
    defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
    flags = ofn->Flags;
    if (answer.empty() || answer.size() >= ofn->nMaxFile) return false;
    wcscpy(ofn->lpstrFile, answer.c_str());
    return true;
  }
  static void Reset(const std::wstring& a) {
    answer = a;
    filter.clear();
    defaultExtension.clear();
    flags = 0;
    calls = 0;
  }
};
inline std::wstring SaveDialogAnswer::answer;
inline std::wstring SaveDialogAnswer::filter;
inline std::wstring SaveDialogAnswer::defaultExtension;
inline DWORD SaveDialogAnswer::flags = 0;
inline int SaveDialogAnswer::calls = 0;

}  // namespace cmdtest
}  // namespace sb
