#include "app/forms_file.h"

#include "app/app_context.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/custom_forms.h"
#include "ui/resources.h"

namespace sb {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"";
  std::wstring folder(path, n);
  size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

int LoadWalletCustomForms(HWND hwnd) {
  UnloadCustomForms();
  const CustomFormsSettings& forms = ContextOf(hwnd).forms;
  if (!forms.useCustomForms) return 1;
  size_t n = 0;
  while (n < sizeof forms.formsFileName / sizeof forms.formsFileName[0] && forms.formsFileName[n]) ++n;
  std::wstring name(W(forms.formsFileName), n);
  std::wstring path = ProgramFolder() + name;
  // The wallet names a file of the program's folder: a name with a folder or
  // drive in it (from a damaged or foreign wallet) is not followed.
  bool plainName = !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos && name != L"." &&
                   name != L"..";
  if (plainName && LoadCustomForms(ToU(path))) return 1;
  ResMessageBoxFormat(hwnd, IDS_ERR_CUSTOM_FORMS, IDS_CAPTION_ERROR, MB_ICONERROR, path.c_str());
  return 0;
}

}  // namespace sb
