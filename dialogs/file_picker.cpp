/*
 * Lets the user pick one picture or sound file from the whole device tree. A worker thread walks
 * the folders and posts a message when it is done; the user-interface thread then joins it and
 * shows the sorted result in a list that asks for each row's text when it draws it. The file
 * vector belongs to the worker until that join, so nothing may read it while the walking flag is
 * set. Choosing a row copies its device path to the caller's buffer. The state lives on PickFile's
 * stack, which is why the worker is always stopped and joined before that function returns.
 */
#include "dialogs/file_picker.h"

#include <commctrl.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include "dialogs/dialog_common.h"
#include "dialogs/file_picker_ids.h"
#include "platform/device_paths.h"
#include "platform/dialog_tag.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "ui/activity.h"
#include "ui/fonts.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {

namespace {

// Posted by the worker as its last act, without parameters: the result is already in the state.
constexpr UINT MSG_WALK_DONE = WM_APP + 1;
constexpr int kColumnSlack = 13;
constexpr COLORREF kTitleTextColour = 0x990000;  // dark blue, as the other pickers' title lines
// Deeper than any real device tree; a bound on the walk whatever the links do.
constexpr int kMaxDepth = 64;
constexpr uint32_t kPickerDialogFlags =
    SHELL_DIALOG_DONE_BUTTON | SHELL_DIALOG_FULLSCREEN | SHELL_DIALOG_SIP_DOWN | SHELL_DIALOG_EMPTY_MENU_BAR;

// Search handles need FindClose, not CloseHandle, hence an owner of their own.
struct FindOwner {
  HANDLE h;
  ~FindOwner() {
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
};

// A folder's identity, so a folder reached twice (through a link the
// attributes do not show) is walked once.
bool FolderId(const std::wstring& hostDir, std::pair<uint64_t, uint64_t>* id) {
  // Opening with no access rights is enough to query the identity, and a folder can only be opened
  // with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileW(hostDir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  HandleOwner owner(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  id->first = info.dwVolumeSerialNumber;
  // The two 32-bit halves form one index: high 1 and low 5 give 0x100000005. It is unique only
  // within a volume, so the serial number goes with it.
  id->second = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// One search over one or more trees. `seen` and `found` carry over between calls of Folder, so a
// folder met in the first tree is not walked again in the second.
struct Walk {
  PickKind kind;
  const std::atomic<bool>* cancel;
  std::wstring skipChild;  // a child of the root that is not what its device path names
  std::set<std::pair<uint64_t, uint64_t>> seen;
  std::vector<PickableFile> found;

  // Relaxed order is enough because the flag guards no other data; the results are handed over by
  // joining the thread. A null pointer means the walk cannot be cancelled.
  bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

  // deviceDir: "" for the root, else "\a\b".
  void Folder(const std::wstring& hostDir, const std::wstring& deviceDir, int depth) {
    if (depth > kMaxDepth || Cancelled()) return;
    std::pair<uint64_t, uint64_t> id;
    // A folder whose identity cannot be read is walked all the same; the depth limit then still
    // ends any loop.
    if (FolderId(hostDir, &id) && !seen.insert(id).second) return;
    WIN32_FIND_DATAW fd;
    const std::wstring pattern = hostDir + L"\\*";
    FindOwner find{FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH)};
    if (find.h == INVALID_HANDLE_VALUE) return;
    // Subfolders are collected first and walked after the loop, so a folder's own files come
    // before those below it.
    std::vector<std::wstring> folders;
    do {
      if (Cancelled()) return;
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // links lead out of the tree
      std::wstring devicePath = deviceDir + L"\\" + name;
      // The terminator needs a place too, so the longest path kept has kPickedPathChars - 1
      // characters. A folder that is too long is dropped with all its contents, whose paths would
      // be longer still.
      if (devicePath.size() >= kPickedPathChars) continue;  // no room for it in the answer
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // An empty deviceDir means the root, so a folder of the same name deeper down is still
        // walked.
        if (deviceDir.empty() && !skipChild.empty() && CompareStringOrdinal(name.c_str(), -1, skipChild.c_str(), -1,
                                                                           TRUE) == CSTR_EQUAL)
          continue;
        folders.push_back(name);
      } else if (PickerAccepts(kind, U(name.c_str()), name.size())) {
        found.push_back({std::move(devicePath), name});
      }
    } while (FindNextFileW(find.h, &fd));
    for (const std::wstring& f : folders) Folder(hostDir + L"\\" + f, deviceDir + L"\\" + f, depth + 1);
  }
};

// A host folder as a full path with a drive (Wine's FindFirstFile takes no
// Unix paths).
std::wstring FullFolder(const std::wstring& path) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buf)), buf, nullptr);
  // When the buffer is too small the call returns the size it needs, which is not below the
  // buffer's size; the path is then used as given.
  std::wstring full = (n > 0 && n < std::size(buf)) ? std::wstring(buf, n) : path;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // The loop above stops at three characters, so "C:\" loses its backslash here. Callers append
  // "\name" or "\*" and would otherwise get a double one.
  if (full.size() == 3 && full[1] == L':' && full.back() == L'\\') full.pop_back();
  return full;
}

// Compares the spelling only, ignoring case, so both sides should have been through FullFolder.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// ---- The dialog ---------------------------------------------------------

struct PickerState {
  PickKind kind;
  wchar_t* out;
  ShellActivateInfo shell;
  // Written by the worker; the user-interface thread may read it only after joining.
  std::vector<PickableFile> files;
  std::atomic<bool> cancel{false};
  std::thread walker;
  // Used by the user-interface thread alone, so it needs no atomic.
  bool walking = false;

  // Can be called repeatedly: once joined, the thread is no longer joinable. The flag is set
  // before the join so that the wait lasts only until the worker's next check.
  void StopWalk() {
    cancel = true;
    if (walker.joinable()) walker.join();
    walking = false;
  }
  ~PickerState() { StopWalk(); }
};

// The title line as the other pickers draw theirs: dark blue on white.
INT_PTR TitleColours(WPARAM wParam) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, DialogColoursAllowed() ? kTitleTextColour : GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
}

PickerState* StateOf(HWND dlg) { return reinterpret_cast<PickerState*>(GetWindowLongPtrW(dlg, DWLP_USER)); }
HWND ListOf(HWND dlg) { return GetDlgItem(dlg, IDC_FILE_PICKER_LIST); }

// Under the title across the whole width, down to the bottom edge + 1.
void PlaceList(HWND dlg) {
  // The list hangs one pixel over the left, right and bottom edges. With a client area of 240 by
  // 268 and the title ending at 24, it sits at (-1, 24), 242 wide and 245 high, with a column of
  // 240 - 13 = 227.
  HWND list = ListOf(dlg);
  HWND title = GetDlgItem(dlg, IDC_FILE_PICKER_TITLE);
  if (!list) return;
  RECT client;
  GetClientRect(dlg, &client);
  int top = 0;
  if (title) {
    RECT t;
    GetWindowRect(title, &t);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&t), 2);
    top = t.bottom;
  }
  SetWindowPos(list, nullptr, -1, top, client.right + 2, client.bottom + 1 - top, SWP_NOZORDER | SWP_NOACTIVATE);
  ListView_SetColumnWidth(list, 0, client.right - kColumnSlack);
}

void StartWalk(HWND dlg, PickerState* state) {
  state->walking = true;
  // The worker holds plain pointers, so the state must outlive it; StopWalk sees to that.
  state->walker = std::thread([dlg, state] {
    state->files = FindPickableFiles(state->kind, &state->cancel);
    // Posting does not wait for the other thread. A sent message could deadlock with StopWalk,
    // which blocks the user-interface thread in join.
    PostMessageW(dlg, MSG_WALK_DONE, 0, 0);
  });
}

void OnInit(HWND dlg, PickerState* state) {
  // Stored before anything else, because the calls below can send messages back to PickerProc,
  // which ignores them while there is no state.
  SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  InitShellActivateInfo(&state->shell);
  TagDialogTemplate(dlg, IDD_FILE_PICKER);
  SetWindowTextW(dlg, DialogText(IDS_TITLE));
  ShellInitDialog(dlg, kPickerDialogFlags);
  ShellShowOkButton(dlg, false);
  AddPickerCancelBar(dlg);
  HWND title = GetDlgItem(dlg, IDC_FILE_PICKER_TITLE);
  if (HFONT font = GetAppFont(kTitleLineFont)) SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  SetWindowTextW(title, DialogText(state->kind == PickKind::Pictures ? IDS_PICK_PICTURE : IDS_PICK_SOUND));
  HWND list = ListOf(dlg);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  LVCOLUMNW col = {};
  col.mask = LVCF_WIDTH;
  // The column must exist before PlaceList sets its width.
  ListView_InsertColumn(list, 0, &col);
  ListView_SetItemCount(list, 0);
  PlaceList(dlg);
  ShowWindow(list, SW_HIDE);
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Comes last, when the controls that OnWalkDone touches are ready.
  StartWalk(dlg, state);
}

void OnWalkDone(HWND dlg, PickerState* state) {
  // The join also makes the worker's writes to `files` visible to this thread.
  if (state->walker.joinable()) state->walker.join();
  state->walking = false;
  HWND list = ListOf(dlg);
  // Nothing is chosen until a row is tapped: OK shows only then.
  ListView_SetItemCountEx(list, static_cast<int>(state->files.size()), 0);
  PlaceList(dlg);
  ShowWindow(list, SW_SHOW);
  // Only after the list is shown, since a hidden window should not hold the focus.
  SetFocus(list);
  POINT pt;
  GetCursorPos(&pt);
  SetCursorPos(pt.x, pt.y);  // the cursor leaves the wait shape at once
}

void Choose(HWND dlg, PickerState* state) {
  const int row = ListView_GetNextItem(ListOf(dlg), -1, LVNI_SELECTED);
  // The walking flag is tested first, so the file vector is not touched while the worker may be
  // filling it. OK during the walk therefore ends with 0.
  if (state->walking || row < 0 || row >= static_cast<int>(state->files.size())) {
    EndDialog(dlg, 0);
    return;
  }
  // Nothing is cut here, as the walk left out paths that do not fit.
  CopyText(state->out, kPickedPathChars, state->files[row].path.c_str());
  EndDialog(dlg, 1);
}

INT_PTR OnNotify(HWND dlg, PickerState* state, const NMHDR* hdr) {
  if (hdr->idFrom != IDC_FILE_PICKER_LIST) return FALSE;
  switch (hdr->code) {
    case LVN_GETDISPINFOW: {
      // The list reads the answer from the same record, so the const has to go. The text is copied
      // into the list's own buffer, limited to cchTextMax.
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(hdr))->item;
      if ((item.mask & LVIF_TEXT) && item.iItem >= 0 && item.iItem < static_cast<int>(state->files.size()))
        CopyText(item.pszText, item.cchTextMax, state->files[item.iItem].name.c_str());
      return TRUE;
    }
    case LVN_ITEMACTIVATE:
      NoteActivity();
      Choose(dlg, state);
      return TRUE;
    case LVN_ITEMCHANGED:
      // Selection changes both ways arrive here, so the button goes away again when no row is
      // selected.
      ShellShowOkButton(dlg, ListView_GetNextItem(ListOf(dlg), -1, LVNI_SELECTED) >= 0);
      return TRUE;
  }
  return FALSE;
}

INT_PTR OnCommand(HWND dlg, PickerState* state, WORD id) {
  NoteActivity();
  switch (id) {
    case IDOK:
      Choose(dlg, state);
      return TRUE;
    case IDCANCEL:
      // A running walk is stopped later, when WM_DESTROY arrives.
      EndDialog(dlg, 0);
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK PickerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    OnInit(dlg, reinterpret_cast<PickerState*>(lParam));
    return FALSE;
  }
  PickerState* state = StateOf(dlg);
  // Some messages reach the procedure before WM_INITDIALOG has stored the state.
  if (!state) return FALSE;
  switch (msg) {
    case MSG_WALK_DONE:
      OnWalkDone(dlg, state);
      return TRUE;
    case WM_SETCURSOR:
      if (!state->walking) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      // A dialog procedure's TRUE only says the message was handled; the result itself goes into
      // DWLP_MSGRESULT. There TRUE keeps the window from setting its own cursor.
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_ACTIVATE:
      HandleShellMessage(dlg, msg, wParam, lParam, &state->shell);
      return FALSE;
    case WM_SETTINGCHANGE:
      HandleShellMessage(dlg, msg, wParam, lParam, &state->shell);
      // The shell may have refitted the dialog to the visible screen, so the list follows.
      PlaceList(dlg);
      return FALSE;
    case WM_SIZE:
      PlaceList(dlg);
      return FALSE;
    case WM_CTLCOLORSTATIC:
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_FILE_PICKER_TITLE) return TitleColours(wParam);
      return DialogColours(dlg, msg, wParam, lParam, false);
    case WM_CTLCOLORDLG:
      return DialogColours(dlg, msg, wParam, lParam, false);
    case WM_NOTIFY:
      return OnNotify(dlg, state, reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
      return OnCommand(dlg, state, LOWORD(wParam));
    case WM_DESTROY:
      // Joins while the state is still valid, also when the user leaves in the middle of a walk.
      state->StopWalk();
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// Returns what was found so far when cancelled. Files with equal names keep the order of the walk,
// because the sort is stable.
std::vector<PickableFile> FindPickableFiles(PickKind kind, const std::atomic<bool>* cancel) {
  Walk walk{kind, cancel, {}, {}, {}};
  const std::wstring root = FullFolder(DeviceRoot());
  const std::wstring docs = FullFolder(DocumentsFolder());
  // "\My Documents" is the documents folder wherever that lies; the root's
  // own folder of that name is then not what the name leads to.
  const bool docsInside = SameFolder(docs, root + L"\\My Documents");
  // For example, with the root at C:\dev and the documents at D:\docs, the folder C:\dev\My
  // Documents is passed over and the contents of D:\docs are listed under "\My Documents".
  if (!docsInside) walk.skipChild = L"My Documents";
  walk.Folder(root, L"", 0);
  // Starts at depth 1, as a child of the root would. If the documents lie inside the root under
  // another name, the first walk has normally listed them there and `seen` ends this one at once.
  if (!docsInside) walk.Folder(docs, L"\\My Documents", 1);
  std::stable_sort(walk.found.begin(), walk.found.end(), [](const PickableFile& a, const PickableFile& b) {
    return NameLessIgnoringCase(std::u16string_view(U(a.name.c_str()), a.name.size()),
                                std::u16string_view(U(b.name.c_str()), b.name.size()));
  });
  // The move is spelled out because a member of a local object is not moved automatically on
  // return.
  return std::move(walk.found);
}

// `path` needs room for kPickedPathChars characters and is written only when the result is 1. Any
// other dialog result, a failure to open included, comes back as 0.
int PickFile(HWND owner, PickKind kind, wchar_t* path) {
  if (!path) return 0;
  PickerState state;
  state.kind = kind;
  state.out = path;
  const INT_PTR result = ResDialog(IDD_FILE_PICKER, owner, PickerProc, reinterpret_cast<LPARAM>(&state));
  state.StopWalk();
  return result == 1 ? 1 : 0;
}

}  // namespace sb
