/*
 * Keeps the program's settings as values under one registry key. ReadSettings fills the record
 * with defaults and then lays each stored value over them, so a missing or unfit value simply
 * leaves its default; SaveSettings writes the whole record back and raises the save counter. A few
 * values outside the record are read from the registry at each call, with their own fallbacks.
 * Readers and writers share the key path, which tests can redirect.
 */
#include "app/settings.h"

#include <cstring>
#include <cwchar>

#include "platform/device_paths.h"
#include "ui/owners.h"

namespace sb {

const wchar_t kSettingsKey[] = L"SOFTWARE\\Halcyon Forge, Inc.\\Safebinder Max";

namespace {

// Holds the pointer, not a copy, so a path set by a test must stay valid while it is in use.
const wchar_t* g_keyPath = kSettingsKey;

// One 32-bit number per four bytes of the preferences block. SetDefaults stores them low byte
// first: entry 1, the number 10, becomes bytes 4 to 7 as 0A 00 00 00.
constexpr uint32_t kPreferenceDefaults[kPreferencesBytes / 4] = {
    0, 10, 0, 0, 5, 3, 0, 3, 3, 0, 0, 0xFFFFFF, 0xFFFFFF, 0, 1, 0, 0};

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Clears everything first, which also empties the file name and sets the save counter to 0, then
// stamps the local time into the version block in SYSTEMTIME's field order, with the day of the
// week before the day.
void SetDefaults(Settings* s) {
  std::memset(s, 0, sizeof *s);
  for (int i = 0; i < kPreferencesBytes / 4; ++i) PutU32(s->preferences + 4 * i, kPreferenceDefaults[i]);
  SYSTEMTIME now;
  DeviceLocalTime(&now);
  uint8_t* t = s->version + kVersionTimeOffset;
  const WORD parts[8] = {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay,
                         now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  for (int i = 0; i < 8; ++i) PutU16(t + 2 * i, parts[i]);
  s->treeFontSize = 8;
  s->treeFontBold = 1;
  s->clearType = 1;
}

// Creates the key when it does not exist yet. The result is empty on failure, which both callers
// test before using it.
RegKeyOwner OpenKey() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, g_keyPath, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return RegKeyOwner();
  return RegKeyOwner(key);
}

// Reads a value into a field of `size` bytes; a missing value or one larger
// than the field leaves the field as it was.
void ReadBlock(HKEY key, const wchar_t* name, void* field, DWORD size) {
  // Reading goes through this scratch buffer so that a failed query cannot disturb the field.
  // `size` must not exceed the buffer. A shorter value replaces only the start of the field: 10
  // stored bytes change the first 10 and leave the rest at their defaults.
  uint8_t buf[kSettingsFileChars * sizeof(wchar_t)];
  DWORD got = size;
  if (RegQueryValueExW(key, name, nullptr, nullptr, buf, &got) != ERROR_SUCCESS) return;
  std::memcpy(field, buf, got);
}

// Accepts only a value of exactly four bytes; otherwise `out` keeps what the caller put there.
bool ReadNumber(HKEY key, const wchar_t* name, DWORD* out) {
  DWORD value = 0;
  DWORD got = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &got) != ERROR_SUCCESS ||
      got != sizeof value)
    return false;
  *out = value;
  return true;
}

void ReadFileValue(HKEY key, Settings* s) {
  wchar_t buf[kSettingsFileChars];
  DWORD got = sizeof buf;
  if (RegQueryValueExW(key, L"File", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &got) != ERROR_SUCCESS)
    return;
  size_t chars = got / sizeof(wchar_t);
  // A value without its terminator inside the field does not fit: keep the
  // default rather than open a path cut short.
  const wchar_t* end = wmemchr(buf, L'\0', chars);
  if (!end) {
    // A value that fills the whole buffer has no place left for a terminator and is refused; one
    // that is a character shorter gets it in the last position.
    if (chars >= static_cast<size_t>(kSettingsFileChars)) return;
    buf[chars] = L'\0';
  }
  std::memcpy(s->file, buf, sizeof buf);
}

// Values that do not belong to the record: read where they are used.
bool ReadLooseNumber(const wchar_t* name, DWORD* out) {
  // Opens the key for reading only and never creates it, unlike OpenKey; a missing key counts as a
  // missing value.
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, g_keyPath, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegKeyOwner key(opened);
  return ReadNumber(key.get(), name, out);
}

}  // namespace

uint32_t SettingsSaveCounter(const Settings& s) { return GetU32(s.version + kVersionCounterOffset); }

void ReadSettings(Settings* s) {
  // Must come first: the reads below change only what they find, and the early return then still
  // leaves a complete record.
  SetDefaults(s);
  RegKeyOwner owner = OpenKey();
  if (!owner) return;
  HKEY key = owner.get();
  ReadFileValue(key, s);
  ReadBlock(key, L"Preferences", s->preferences, kPreferencesBytes);
  ReadBlock(key, L"Recent", s->recent, kRecentBytes);
  ReadBlock(key, L"Version", s->version, kVersionBytes);
  DWORD n = 0;
  if (ReadNumber(key, L"TreeFont", &n)) {
    s->treeFontSize = LOWORD(n);
    s->treeFontBold = HIWORD(n);
  }
  if (ReadNumber(key, L"Cleartype", &n)) s->clearType = n;
}

// Does nothing, and leaves the counter alone, when the key cannot be opened. Individual write
// failures are not reported.
void SaveSettings(Settings* s) {
  RegKeyOwner owner = OpenKey();
  if (!owner) return;
  HKEY key = owner.get();
  s->file[kSettingsFileChars - 1] = L'\0';
  size_t len = wcslen(s->file);
  if (len) {
    RegSetValueExW(key, L"File", 0, REG_SZ, reinterpret_cast<const BYTE*>(s->file),
                   static_cast<DWORD>((len + 1) * sizeof(wchar_t)));
  } else {
    // An empty name is stored as no value at all, so the next read falls back to the empty
    // default.
    RegDeleteValueW(key, L"File");
  }
  RegSetValueExW(key, L"Preferences", 0, REG_BINARY, s->preferences, kPreferencesBytes);
  RegSetValueExW(key, L"Recent", 0, REG_BINARY, s->recent, kRecentBytes);
  // Raised in the record itself before the version block is written, so memory and registry carry
  // the same count.
  PutU32(s->version + kVersionCounterOffset, SettingsSaveCounter(*s) + 1);
  RegSetValueExW(key, L"Version", 0, REG_BINARY, s->version, kVersionBytes);
  // The bold flag goes in the high word and the size in the low word: bold 1 and size 8 give
  // 65544, which ReadSettings splits again with HIWORD and LOWORD.
  DWORD treeFont = static_cast<DWORD>(s->treeFontBold) * 65536u + s->treeFontSize;
  RegSetValueExW(key, L"TreeFont", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&treeFont), sizeof treeFont);
  DWORD clearType = s->clearType;
  RegSetValueExW(key, L"Cleartype", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&clearType), sizeof clearType);
}

// Clears the name first, so a null or overlong path leaves it empty and never cut short. `path`
// must not point into the record's own file field, which that clearing would empty.
void SetSettingsFile(Settings* s, const wchar_t* path) {
  s->file[0] = L'\0';
  if (!path) return;
  size_t len = wcslen(path);
  if (len >= static_cast<size_t>(kSettingsFileChars)) return;
  std::memcpy(s->file, path, (len + 1) * sizeof(wchar_t));
}

// On unless the stored number is exactly 0; a missing or unreadable value counts as on.
int ReadHyperlinksSetting() {
  DWORD n = 1;
  if (ReadLooseNumber(L"Hyperlinks", &n) && n == 0) return 0;
  return 1;
}

unsigned ReadCopiedValueSeconds() {
  DWORD n = 30;
  // An absurd number is taken as the longest the timer is meant for: a day.
  if (!ReadLooseNumber(L"CopiedValueSeconds", &n)) return 30;
  // For example, 90000 becomes 86400, while 0 is returned as 0 and not replaced by the default of
  // 30.
  return n > 86400 ? 86400 : static_cast<unsigned>(n);
}

int ReadExitButtonOff() {
  DWORD n = 0;
  return ReadLooseNumber(L"ExitButtonOff", &n) && n != 0 ? 1 : 0;
}

std::wstring ReadWebAddressSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, g_keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
  RegKeyOwner owner(key);
  wchar_t buf[260] = {};
  DWORD type = 0;
  DWORD got = sizeof buf - sizeof(wchar_t);  // room for the terminator
  const LONG r = RegQueryValueExW(key, L"WebAddress", nullptr, &type, reinterpret_cast<BYTE*>(buf), &got);
  if (r != ERROR_SUCCESS || type != REG_SZ) return L"";
  // The length is bounded by the bytes received, since a registry string may be stored without its
  // terminator.
  return std::wstring(buf, wcsnlen(buf, got / sizeof(wchar_t)));
}

void SetSettingsKeyForTesting(const wchar_t* subkey) { g_keyPath = subkey ? subkey : kSettingsKey; }

const wchar_t* SettingsKeyPath() { return g_keyPath; }

}  // namespace sb
