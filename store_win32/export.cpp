// The export command.
#include "store_win32/export.h"

#include "platform/file_dialog.h"
#include "platform/launcher.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/export_text.h"
#include "store/wallet_document.h"
#include "ui/resources.h"

namespace sb {

namespace {

SaveFileDialogFn g_saveDialog = nullptr;

constexpr wchar_t kExportExtension[] = L"txt";

}  // namespace

bool ShowSaveFileDialog(OPENFILENAMEW* ofn) {
  if (g_saveDialog) return g_saveDialog(ofn);
  return DeviceGetSaveFileName(ofn);
}

void SetSaveFileDialogForTesting(SaveFileDialogFn dialog) { g_saveDialog = dialog; }

namespace {

LCID g_dateLocale = LOCALE_USER_DEFAULT;

std::u16string DeviceDate(const SystemTime& t, DWORD flags) {
  SYSTEMTIME st = {};
  st.wYear = t.year;
  st.wMonth = t.month;
  st.wDayOfWeek = t.dayOfWeek;
  st.wDay = t.day;
  wchar_t text[80] = L"";
  // A date the locale cannot format falls back to the built-in one.
  if (GetDateFormatW(g_dateLocale, flags, &st, nullptr, text, 80) <= 0) return std::u16string();
  return U(text);
}

std::u16string DeviceShortDate(const SystemTime& t) {
  std::u16string s = DeviceDate(t, DATE_SHORTDATE);
  if (!s.empty()) return s;
  SetDateFormats(nullptr, nullptr);
  s = FormatShortDate(t);
  InstallDeviceDateFormats(g_dateLocale);
  return s;
}

std::u16string DeviceLongDate(const SystemTime& t) {
  std::u16string s = DeviceDate(t, DATE_LONGDATE);
  if (!s.empty()) return s;
  SetDateFormats(nullptr, nullptr);
  s = FormatLongDate(t);
  InstallDeviceDateFormats(g_dateLocale);
  return s;
}

}  // namespace

void InstallDeviceDateFormats(LCID locale) {
  g_dateLocale = locale;
  SetDateFormats(&DeviceShortDate, &DeviceLongDate);
}

std::wstring SaveDialogFilter(UINT descriptionId, UINT patternId) {
  std::wstring filter = ResString(descriptionId);
  filter += L'\0';
  filter += ResString(patternId);
  filter += L'\0';
  filter += L'\0';
  return filter;
}

int ExportWallet(HWND owner, WalletDocument& doc) {
  wchar_t name[kSaveNameChars] = L"";
  const std::wstring filter = SaveDialogFilter(IDS_TEXT_FILES, IDS_TEXT_PATTERN);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = name;
  ofn.nMaxFile = kSaveNameChars;
  ofn.lpstrDefExt = kExportExtension;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  if (!ShowSaveFileDialog(&ofn)) return 0;
  name[kSaveNameChars - 1] = L'\0';

  const std::u16string path = AdjustExportPath(U(name));
  switch (ExportWalletText(doc, path)) {
    case ExportStatus::Done:
      break;
    case ExportStatus::NoCategories:
      ResMessageBox(owner, IDS_EXPORT_NO_CATEGORIES, IDS_CAPTION_DONE, MB_ICONINFORMATION);
      return 0;
    case ExportStatus::CannotReplace:
      ResMessageBox(owner, IDS_ERR_EXPORT_REPLACE, IDS_CAPTION_ERROR, MB_ICONERROR);
      return 0;
    case ExportStatus::CannotCreate:
      ResMessageBox(owner, IDS_ERR_EXPORT_CREATE, IDS_CAPTION_ERROR, MB_ICONERROR);
      return 0;
    case ExportStatus::KeyRequired:
      ResMessageBox(owner, IDS_ERR_READ_CARD, IDS_CAPTION_ERROR, MB_ICONERROR);
      return 0;
    case ExportStatus::NotOpen:
    case ExportStatus::NoMemory:
      return 0;
  }
  if (ResMessageBox(owner, IDS_ASK_OPEN_EXPORT, IDS_TITLE, MB_YESNO) == IDYES)
    LaunchProgram(L"Pword.exe", W(path.c_str()));  // a failed start is not reported
  return 1;
}

}  // namespace sb
