// The new-wallet command.
#include "app/new_wallet.h"

#include <commdlg.h>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/category_tree.h"
#include "app/open_wallet.h"
#include "app/settings.h"
#include "app/views.h"
#include "platform/device_screen.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store_win32/export.h"
#include "store_win32/password_prompt.h"
#include "ui/resources.h"

namespace sb {

namespace {

// One row per starter category: the string id of its name, then the card type and icon that are
// passed unchanged to AddCategory. The name is kept as an id because the text is loaded from the
// resources only when the category is added.
struct DefaultCategory {
  UINT name;
  uint32_t cardType;
  uint32_t icon;
};

constexpr DefaultCategory kDefaultCategories[] = {
    {IDS_DEFAULT_CATEGORY_BANK, 502, 61},
    {IDS_DEFAULT_CATEGORY_TRAVEL, 526, 22},
    {IDS_DEFAULT_CATEGORY_WEB, 515, 5},
    {IDS_DEFAULT_CATEGORY_CREDIT, 500, 110},
};

// The document list where it was before the dialog covered it.
void LayOutDocumentListAgain(HWND mainWindow) {
  // Does nothing when there is no list. With a screen height of 320 or more the list gets a fixed
  // 240 by 188 rectangle; on a shorter screen it fills the main window's client area.
  HWND list = DocumentListOf(mainWindow);
  if (!list) return;
  if (DeviceScreenHeight() >= 320) {
    MoveWindow(list, 0, 0, 240, 188, TRUE);
  } else {
    RECT rc;
    GetClientRect(mainWindow, &rc);
    MoveWindow(list, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
  }
}

// Returns false on cancel and leaves the name untouched. The overwrite flag has the dialog ask
// about an existing file, which is why NewWallet later deletes that file without a question of its
// own.
bool AskWalletName(HWND mainWindow, std::wstring* name) {
  wchar_t buffer[kSaveNameChars] = L"";
  const std::wstring filter = SaveDialogFilter(IDS_WALLET_FILES, IDS_WALLET_PATTERN);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = mainWindow;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = kSaveNameChars;
  ofn.lpstrDefExt = ResString(IDS_WALLET_EXTENSION);
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  if (!ShowSaveFileDialog(&ofn)) return false;
  buffer[kSaveNameChars - 1] = L'\0';
  *name = buffer;
  return true;
}

// Needs an open wallet. Answering No to the first question adds nothing; the second answer is
// taken once and becomes the protect value, 1 or 0, of every category in the table.
void AddDefaultCategories(HWND mainWindow) {
  if (ResMessageBox(mainWindow, IDS_ASK_DEFAULT_CATEGORIES, IDS_CAPTION_NEW_WALLET,
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const uint32_t protect = ResMessageBox(mainWindow, IDS_ASK_PROTECT_DEFAULTS, IDS_CAPTION_NEW_WALLET,
                                         MB_YESNO | MB_ICONQUESTION) == IDYES
                               ? 1
                               : 0;
  for (const DefaultCategory& c : kDefaultCategories)
    ContextOf(mainWindow).wallet.AddCategory(U(ResString(c.name)), c.cardType, protect, c.icon);
}

}  // namespace

std::wstring AdjustWalletName(const std::wstring& chosen) {
  std::wstring name = chosen;
  // For example, \\Docs\a.x becomes \Docs\a.x; a name with a single leading backslash is left
  // alone.
  if (name.size() >= 2 && name[0] == L'\\' && name[1] == L'\\') name.erase(0, 1);
  // The final dot already serves as the separator, so the extension is appended directly after it.
  if (!name.empty() && name.back() == L'.') name += ResString(IDS_WALLET_EXTENSION);
  // The comparison is >= so that the terminator still has room: NewWallet copies the result with
  // wcscpy, which checks no length.
  if (name.size() >= static_cast<size_t>(kChosenDocumentChars)) return std::wstring();
  return name;
}

// The steps run from harmless to lasting: name, password, removal of the old file, creation,
// settings, categories. A cancel in either dialog therefore returns before anything on disk has
// changed.
int NewWallet(HWND mainWindow) {
  std::wstring chosen;
  if (!AskWalletName(mainWindow, &chosen)) {
    LayOutDocumentListAgain(mainWindow);
    return 0;
  }
  const std::wstring name = AdjustWalletName(chosen);
  wchar_t* buffer = ContextOf(mainWindow).shell.chosenDocument;
  buffer[0] = L'\0';
  if (name.empty()) return 0;
  wcscpy(buffer, name.c_str());

  std::u16string password;
  if (NewPasswordDialog(mainWindow, &password) != 1) return 0;
  // The old file goes only now that the new wallet can be made in its place.
  if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(name.c_str())) {
    WipePassword(&password);
    return 0;
  }
  const int opened = OpenWallet(mainWindow, name.c_str(), W(password.c_str()));
  // OpenWallet reads the password through a pointer into this string, so it is wiped only after
  // the call, and before the result is tested so that failure clears it too.
  WipePassword(&password);
  if (!opened) return 0;

  Settings& settings = ContextOf(mainWindow).settings;
  // Recorded only after a successful open, so a failed creation never stores the new name.
  SetSettingsFile(&settings, name.c_str());
  SaveSettings(&settings);
  ShowCategoryView(mainWindow);
  AddDefaultCategories(mainWindow);
  HWND tree = CategoryTreeOf(mainWindow);
  // Built after the default categories are added, so that the tree includes them.
  BuildCategoryTree(tree);
  SetFocus(tree);
  return 1;
}

}  // namespace sb
