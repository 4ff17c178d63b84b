/*
 * Shows a full-screen modal page that asks for a file name, folder and type, and reports the
 * choice through the caller's OPENFILENAMEW. The entry function collects the folders, filters and
 * starting name in a SavePage on its stack and runs an empty in-memory dialog, whose procedure
 * keeps a pointer to that record and adds the controls. Positions in the two drop-down lists are
 * indexes into the record's vectors, so both must keep the same order. A save attempt checks
 * everything first and writes to the caller's record only when all is accepted; a refusal leaves
 * the page open. The chosen file itself is never created here.
 */
#include "platform/file_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/device_paths.h"
#include "platform/dialog_tag.h"
#include "platform/input_panel.h"
#include "platform/menu_bar.h"
#include "platform/message_box.h"
#include "platform/shell.h"

namespace sb {
namespace {

// The device's own texts: the page belongs to the device, not the program.
constexpr wchar_t kDefaultTitle[] = L"Save As";
constexpr wchar_t kNameLabel[] = L"Name:";
constexpr wchar_t kFolderLabel[] = L"Folder:";
constexpr wchar_t kTypeLabel[] = L"Type:";
constexpr wchar_t kNoFolder[] = L"None";
constexpr wchar_t kSaveButton[] = L"Save";
constexpr wchar_t kCancelButton[] = L"Cancel";
constexpr wchar_t kErrEmpty[] = L"Enter a name for the file.";
// Used both for forbidden characters and for reserved device names, so the text names both.
constexpr wchar_t kErrCharacters[] =
    L"A file name cannot be only dots or spaces, a device name (such as CON or NUL), or contain any of "
    L"these characters: \\ / : * ? \" < > |";
constexpr wchar_t kErrTooLong[] = L"The name is too long. Enter a shorter name.";
constexpr wchar_t kErrFolder[] = L"There is a folder of that name. Enter another name.";
constexpr wchar_t kErrNoFolder[] = L"The folder is no longer there. Choose another folder.";
constexpr wchar_t kAskReplace[] = L" already exists.\nDo you want to replace it?";  // after the name

// Pixel layout of the three rows. Each starts 28 pixels (row plus gap) below the last, at y = 8,
// 36 and 64.
constexpr int kLabelX = 6, kLabelW = 46, kFieldX = 56, kRowH = 22, kRowGap = 6, kFirstRowY = 8;
// Height of a drop-down list including its opened part, not of the closed field.
constexpr int kDropHeight = 140;

// One entry of the type list. The extension has no leading dot; CheckName adds it.
struct Filter {
  std::wstring description;
  std::wstring extension;  // "" when the pattern names none
};

// Everything one run of the page needs. It lives on the stack of DeviceGetSaveFileName, which
// outlasts the modal dialog.
struct SavePage {
  OPENFILENAMEW* ofn = nullptr;
  std::wstring documents;
  std::vector<std::wstring> folders;  // "" for the documents folder, else a subfolder's name
  std::vector<Filter> filters;
  std::wstring initialName;
  size_t initialFolder = 0;
  // True while the input panel is up because this page raised it. A panel the user already had
  // open is not lowered when the page closes.
  bool raisedPanel = false;
  ShellActivateInfo activate{};
};

// Compares without regard to case and independently of the user's language, which suits file
// names. Explicit lengths make strings of different length unequal.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// Names of the visible direct subfolders, sorted without regard to case. Empty when the folder
// cannot be read, which leaves only the documents folder to choose.
std::vector<std::wstring> Subfolders(const std::wstring& documents) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((documents + L"\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const DWORD a = fd.dwFileAttributes;
    // A link could lead anywhere: only real folders of the documents folder.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                 FILE_ATTRIBUTE_REPARSE_POINT)))
      continue;
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(name);
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  return names;
}

// Turns the double-null-terminated filter into a list. "Text\0*.txt;*.log\0\0" gives description
// "Text" and extension "txt", as only the first pattern counts. "*.*" or "*.t?t" names no single
// extension, so the caller's default is used.
std::vector<Filter> ParseFilters(const OPENFILENAMEW* ofn) {
  std::vector<Filter> filters;
  const wchar_t* defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
  for (const wchar_t* p = ofn->lpstrFilter; p && *p;) {
    Filter f;
    f.description = p;
    // Steps over the string and its null, to the pattern; the same step after the pattern leads to
    // the next pair or to the closing null.
    p += f.description.size() + 1;
    std::wstring pattern = p;
    p += pattern.size() + 1;
    std::wstring first = pattern.substr(0, pattern.find(L';'));
    if (first.size() > 2 && first.compare(0, 2, L"*.") == 0 && first.find_first_of(L"*?", 2) == std::wstring::npos)
      f.extension = first.substr(2);
    else
      f.extension = defExt;
    filters.push_back(f);
    if (!*p) break;
  }
  // The list never comes back empty, so index 0 is valid for TrySave even without a filter.
  if (filters.empty()) filters.push_back(Filter{L"", defExt});
  return filters;
}

// The folder a given path or initial folder names, when it is one of ours.
void PickInitialFolder(SavePage* s) {
  const OPENFILENAMEW* ofn = s->ofn;
  // The read is bounded by the buffer's size, so a text without a terminator does not run past it.
  std::wstring given = ofn->lpstrFile ? std::wstring(ofn->lpstrFile, wcsnlen(ofn->lpstrFile, ofn->nMaxFile)) : L"";
  std::wstring folder;
  const size_t slash = given.find_last_of(L"\\/");
  // A folder inside the given path wins over lpstrInitialDir. From "C:\Docs\Work\a.txt" the folder
  // becomes "C:\Docs\Work" and the name "a.txt".
  if (slash != std::wstring::npos) {
    folder = given.substr(0, slash);
    given.erase(0, slash + 1);
  } else if (ofn->lpstrInitialDir) {
    folder = ofn->lpstrInitialDir;
  }
  s->initialName = given;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // Starts at 1 because entry 0 is the documents folder itself, which is also the result for a
  // folder that is not in the list.
  for (size_t i = 1; i < s->folders.size(); ++i)
    if (SameText(folder, s->documents + L"\\" + s->folders[i])) s->initialFolder = i;
}

// Windows treats these names as devices even with an extension, so "nul.txt" is caught by its part
// before the first dot. COM1 to COM9 and LPT1 to LPT9 count; "COM0" and "COM10" do not.
bool IsReservedDeviceName(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const wchar_t* r : {L"CON", L"PRN", L"AUX", L"NUL"})
    if (SameText(base, r)) return true;
  if (base.size() == 4 && base[3] >= L'1' && base[3] <= L'9')
    for (const wchar_t* r : {L"COM", L"LPT"})
      if (SameText(base.substr(0, 3), r)) return true;
  return false;
}

// The name as it will be saved, or an error text.
const wchar_t* CheckName(std::wstring* name, const std::wstring& extension) {
  while (!name->empty() && (name->back() == L' ' || name->back() == L'.')) name->pop_back();
  // Trailing spaces and dots are already gone, so " report. " ends up as "report", and a name of
  // only dots or spaces is now empty.
  const size_t start = name->find_first_not_of(L' ');
  name->erase(0, start == std::wstring::npos ? name->size() : start);
  if (name->empty()) return kErrEmpty;
  for (wchar_t c : *name)
    if (c < 32 || wcschr(L"\\/:*?\"<>|", c)) return kErrCharacters;
  if (IsReservedDeviceName(*name)) return kErrCharacters;
  if (!extension.empty()) {
    const std::wstring dotted = L"." + extension;
    // With extension "txt", "a" becomes "a.txt", "a.TXT" stays, and "a.doc" becomes "a.doc.txt". A
    // name that is nothing but ".txt" also gets the extension, as it has no base.
    if (name->size() <= dotted.size() || !SameText(name->substr(name->size() - dotted.size()), dotted))
      *name += dotted;
  }
  return nullptr;
}

// Makes one visible child in the dialog's font; a new control would otherwise use the system font.
// Labels pass -1 as their id, since nothing looks them up.
HWND AddControl(HWND dlg, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
  HWND c = CreateWindowExW(wcscmp(cls, L"Edit") == 0 ? WS_EX_CLIENTEDGE : 0, cls, text, WS_CHILD | WS_VISIBLE | style,
                           x, y, w, h, dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessageW(c, WM_SETFONT, SendMessageW(dlg, WM_GETFONT, 0, 0), FALSE);
  return c;
}

void InitPage(HWND dlg, SavePage* s) {
  TagDialogTemplate(dlg, kSaveDialogTemplate);
  InitShellActivateInfo(&s->activate);
  const wchar_t* title = s->ofn->lpstrTitle && *s->ofn->lpstrTitle ? s->ofn->lpstrTitle : kDefaultTitle;
  SetWindowTextW(dlg, title);
  // This comes before the client area is measured, because the shell makes the dialog full screen
  // and the field width depends on the result.
  ShellInitDialog(dlg, SHELL_DIALOG_OK_BUTTON | SHELL_DIALOG_FULLSCREEN);
  static const MenuBarTextButton kButtons[] = {{IDOK, kSaveButton}, {IDCANCEL, kCancelButton}};
  CreateTextMenuBar(dlg, kButtons, 2);

  RECT rc;
  GetClientRect(dlg, &rc);
  // On a 240-pixel client area the fields are 240 - 56 - 6 = 178 pixels wide.
  const int fieldW = rc.right - kFieldX - kLabelX;
  int y = kFirstRowY;
  AddControl(dlg, L"Static", kNameLabel, SS_LEFT | SS_CENTERIMAGE, kLabelX, y, kLabelW, kRowH, -1);
  HWND name = AddControl(dlg, L"Edit", s->initialName.c_str(), WS_TABSTOP | ES_AUTOHSCROLL, kFieldX, y, fieldW, kRowH,
                         IDC_SAVE_NAME);
  SendMessageW(name, EM_LIMITTEXT, MAX_PATH, 0);
  y += kRowH + kRowGap;
  AddControl(dlg, L"Static", kFolderLabel, SS_LEFT | SS_CENTERIMAGE, kLabelX, y, kLabelW, kRowH, -1);
  HWND folder = AddControl(dlg, L"ComboBox", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kFieldX, y, fieldW,
                           kDropHeight, IDC_SAVE_FOLDER);
  // The list has no sorting style, so items stay in the order of folders, and the selected
  // position can be used as an index in TrySave.
  for (size_t i = 0; i < s->folders.size(); ++i)
    SendMessageW(folder, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i ? s->folders[i].c_str() : kNoFolder));
  SendMessageW(folder, CB_SETCURSEL, s->initialFolder, 0);
  y += kRowH + kRowGap;
  AddControl(dlg, L"Static", kTypeLabel, SS_LEFT | SS_CENTERIMAGE, kLabelX, y, kLabelW, kRowH, -1);
  HWND type = AddControl(dlg, L"ComboBox", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kFieldX, y, fieldW,
                         kDropHeight, IDC_SAVE_TYPE);
  for (const Filter& f : s->filters) SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
  const DWORD index = s->ofn->nFilterIndex;
  // nFilterIndex counts from 1: 2 selects the second item. 0 or a number beyond the list selects
  // the first.
  SendMessageW(type, CB_SETCURSEL, index >= 1 && index <= s->filters.size() ? index - 1 : 0, 0);

  // Taking the focus sends EN_SETFOCUS to the dialog at once, and OnCommand then raises the input
  // panel. The text is selected so that typing replaces the suggested name.
  SetFocus(name);
  SendMessageW(name, EM_SETSEL, 0, -1);
}

// The single way out for both Save and Cancel. Clearing the flag keeps WM_DESTROY from lowering
// the panel a second time.
void EndPage(HWND dlg, SavePage* s, bool saved) {
  if (s->raisedPanel) ShowInputPanel(false);
  s->raisedPanel = false;
  EndDialog(dlg, saved ? IDOK : IDCANCEL);
}

std::wstring ItemText(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  const int n = GetWindowTextLengthW(c);
  // One extra character for the null that GetWindowTextW writes; the string is then cut to the
  // number of characters really copied.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(c, &text[0], n + 1)));
  return text;
}

// Shows the reason, then returns to the name field with its text selected. The page stays open and
// the caller's record is untouched.
void Refuse(HWND dlg, const wchar_t* text) {
  DeviceMessageBox(dlg, text, kDefaultTitle, MB_OK | MB_ICONEXCLAMATION);
  HWND name = GetDlgItem(dlg, IDC_SAVE_NAME);
  SetFocus(name);
  SendMessageW(name, EM_SETSEL, 0, -1);
}

void TrySave(HWND dlg, SavePage* s) {
  const LRESULT type = SendDlgItemMessageW(dlg, IDC_SAVE_TYPE, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected; the first entry is used then. The folder index
  // below is treated in the same way.
  const size_t typeIndex = type >= 0 && static_cast<size_t>(type) < s->filters.size() ? static_cast<size_t>(type) : 0;
  const LRESULT folderSel = SendDlgItemMessageW(dlg, IDC_SAVE_FOLDER, CB_GETCURSEL, 0, 0);
  const size_t folderIndex =
      folderSel >= 0 && static_cast<size_t>(folderSel) < s->folders.size() ? static_cast<size_t>(folderSel) : 0;

  std::wstring name = ItemText(dlg, IDC_SAVE_NAME);
  if (const wchar_t* error = CheckName(&name, s->filters[typeIndex].extension)) return Refuse(dlg, error);
  std::wstring folder = s->documents;
  if (folderIndex) folder += L"\\" + s->folders[folderIndex];
  // The folder list was read when the page opened, and the folder may have been removed since.
  const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Refuse(dlg, kErrNoFolder);
  const std::wstring path = folder + L"\\" + name;
  OPENFILENAMEW* ofn = s->ofn;
  // Room is needed for the null as well: a path of 20 characters needs nMaxFile of at least 21.
  if (path.size() + 1 > ofn->nMaxFile) return Refuse(dlg, kErrTooLong);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Attributes that cannot be read are taken to mean that the name is free. An existing folder is
  // always refused, while an existing file is questioned only if the caller asked for the prompt.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refuse(dlg, kErrFolder);
    if (ofn->Flags & OFN_OVERWRITEPROMPT) {
      const std::wstring ask = name + kAskReplace;
      if (DeviceMessageBox(dlg, ask.c_str(), kDefaultTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        SetFocus(GetDlgItem(dlg, IDC_SAVE_NAME));
        return;
      }
    }
  }
  wmemcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  // Offsets count characters from the start of the path. For "C:\Docs\a.txt" the folder has 7, so
  // the name starts at 8 and the extension at 7 + 1 + 1 + 1 = 10. Without a dot, the extension
  // offset points at the terminating null.
  ofn->nFileOffset = static_cast<WORD>(folder.size() + 1);
  const size_t dot = name.rfind(L'.');
  ofn->nFileExtension = static_cast<WORD>(dot == std::wstring::npos ? path.size() : folder.size() + 1 + dot + 1);
  ofn->nFilterIndex = static_cast<DWORD>(typeIndex + 1);
  // The title is optional: it is copied only when the whole name and its null fit, and otherwise
  // left as it was without failing the save.
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > name.size())
    wmemcpy(ofn->lpstrFileTitle, name.c_str(), name.size() + 1);
  EndPage(dlg, s, true);
}

void OnCommand(HWND dlg, SavePage* s, int id, int code) {
  // Raises the panel when the name field gets the focus and the panel is down. The result is
  // remembered so that closing the page undoes only what it did itself.
  if (id == IDC_SAVE_NAME && code == EN_SETFOCUS && !InputPanelShown()) {
    s->raisedPanel = ShowInputPanel(true);
    return;
  }
  // OK comes from the title bar, the menu bar's Save and the Enter key alike.
  if (id == IDOK) TrySave(dlg, s);
  else if (id == IDCANCEL) EndPage(dlg, s, false);
}

INT_PTR CALLBACK SavePageProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<SavePage*>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    // Stored before InitPage runs, because setting the focus there sends WM_COMMAND back to this
    // procedure, which needs the record.
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    InitPage(dlg, reinterpret_cast<SavePage*>(lp));
    return FALSE;  // the focus is set
  }
  // Some messages, such as WM_SETFONT, come before WM_INITDIALOG, when there is no record yet.
  if (!s) return FALSE;
  switch (msg) {
    case WM_COMMAND: OnCommand(dlg, s, LOWORD(wp), HIWORD(wp)); return TRUE;
    case WM_ACTIVATE: ShellHandleActivate(dlg, wp, lp, &s->activate); return FALSE;
    case WM_SETTINGCHANGE: ShellHandleSettingChange(dlg, wp, lp, &s->activate); return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
      return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    // Covers a window that is destroyed without passing through EndPage, for instance together
    // with its owner.
    case WM_DESTROY:
      if (s->raisedPanel) ShowInputPanel(false);
      s->raisedPanel = false;
      return FALSE;
    default: return FALSE;
  }
}

// An empty popup dialog in the device's font; the page adds its controls.
std::vector<WORD> PageTemplate() {
  // 64 zeroed words are ample: the header takes 9, the four fields after it 4, and "Tahoma" with
  // its null 7, so 20 in all. The zeros also set the control count to 0.
  std::vector<WORD> t(64, 0);
  auto* dt = reinterpret_cast<DLGTEMPLATE*>(t.data());
  // DS_SETFONT makes Windows read a point size and a font name after the title, so these must
  // follow in exactly that order.
  dt->style = WS_POPUP | DS_SETFONT | DS_MODALFRAME;
  dt->cx = 160;
  dt->cy = 200;
  WORD* p = reinterpret_cast<WORD*>(dt + 1);
  *p++ = 0;  // no menu
  *p++ = 0;  // the dialog class
  *p++ = 0;  // no title: the page sets it
  *p++ = 8;  // point size
  for (const wchar_t* f = L"Tahoma"; *f; ++f) *p++ = static_cast<WORD>(*f);
  *p++ = 0;
  return t;
}

}  // namespace

bool DeviceGetSaveFileName(OPENFILENAMEW* ofn) {
  // The size test accepts the older, shorter form of the record, which already has every field
  // used here. The buffer must hold at least one character and a null.
  if (!ofn || ofn->lStructSize < OPENFILENAME_SIZE_VERSION_400W || !ofn->lpstrFile || ofn->nMaxFile < 2) return false;
  SavePage page;
  page.ofn = ofn;
  page.documents = DocumentsFolder();
  // Failure is ignored: the folder usually exists already, and TrySave checks it again before
  // accepting a path.
  CreateDirectoryW(page.documents.c_str(), nullptr);  // a fresh device may not have it yet
  // The documents folder must be entry 0, ahead of the subfolders; InitPage, PickInitialFolder and
  // TrySave all treat index 0 as meaning it. PickInitialFolder also needs the finished list.
  page.folders.push_back(L"");
  for (std::wstring& f : Subfolders(page.documents)) page.folders.push_back(std::move(f));
  page.filters = ParseFilters(ofn);
  PickInitialFolder(&page);
  std::vector<WORD> tpl = PageTemplate();
  const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(tpl.data()),
                                            ofn->hwndOwner, SavePageProc, reinterpret_cast<LPARAM>(&page));
  // Cancel and a dialog that could not be made both give false, and the caller's record is then
  // unchanged.
  return r == IDOK;
}

}  // namespace sb
