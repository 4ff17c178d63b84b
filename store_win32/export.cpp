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

// Null means the device's own dialog. A function put in by a test stays in use until it is
// replaced or set back to null. There is no lock, so it is set and read on one thread.
SaveFileDialogFn g_saveDialog = nullptr;

constexpr wchar_t kExportExtension[] = L"txt";

}  // namespace

bool ShowSaveFileDialog(OPENFILENAMEW* ofn) {
  if (g_saveDialog) return g_saveDialog(ofn);
  return DeviceGetSaveFileName(ofn);
}

void SetSaveFileDialogForTesting(SaveFileDialogFn dialog) { g_saveDialog = dialog; }

namespace {

// Empty when the locale cannot format the date: the built-in format then
// writes it.
std::u16string DeviceDate(LCID locale, const SystemTime& t, DWORD flags) {
  SYSTEMTIME st = {};
  st.wYear = t.year;
  st.wMonth = t.month;
  st.wDayOfWeek = t.dayOfWeek;
  st.wDay = t.day;
  wchar_t text[80] = L"";
  // The returned count includes the closing null, so a success is at least 1. A date that does not
  // fit the 80 characters also gives 0, and so an empty string.
  if (GetDateFormatW(locale, flags, &st, nullptr, text, 80) <= 0) return std::u16string();
  return U(text);
}

}  // namespace

DateFormats DeviceDateFormats(LCID locale) {
  DateFormats formats;
  // The locale is captured by value because the functions are called after this one has returned.
  formats.shortDate = [locale](const SystemTime& t) { return DeviceDate(locale, t, DATE_SHORTDATE); };
  formats.longDate = [locale](const SystemTime& t) { return DeviceDate(locale, t, DATE_LONGDATE); };
  return formats;
}

std::wstring SaveDialogFilter(UINT descriptionId, UINT patternId) {
  std::wstring filter = ResString(descriptionId);
  // The nulls are added as single characters because appending the literal "\0" would add nothing.
  // "A" and "B" become A, 0, B, 0, 0: five characters.
  filter += L'\0';
  filter += ResString(patternId);
  filter += L'\0';
  filter += L'\0';
  return filter;
}

int ExportWallet(HWND owner, WalletDocument& doc) {
  wchar_t name[kSaveNameChars] = L"";
  // The dialog gets only a pointer into this string, so it has to outlive the ShowSaveFileDialog
  // call.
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
  // Keeps the conversion below inside the buffer even if it came back full and without a null.
  name[kSaveNameChars - 1] = L'\0';

  const std::u16string path = AdjustExportPath(U(name));
  ExportTuning tuning;
  tuning.dates = DeviceDateFormats();
  // Only Done leads on to the question below; NotOpen and NoMemory end without a message.
  switch (ExportWalletText(doc, path, HostFileSystem(), tuning)) {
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
