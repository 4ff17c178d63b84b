// The document list control: one window of class "SafebinderMax.DocList"
// holding a report-style list view, and the list of documents it shows.
#include "platform/doclist.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_paths.h"
#include "platform/tap_hold.h"
#include "platform/window_slot.h"

namespace sb {
namespace {

// The id passed as the list view's menu parameter; OnNotify knows the list by its window handle,
// not by this number.
constexpr int kListId = 1;

struct DocEntry {
  std::wstring path;  // full path, shorter than MAX_PATH
  std::wstring name;  // file name without its extension, as shown
  // UTC, as the file search gives it; Fill turns it into local time for the date column.
  FILETIME written;
  ULONGLONG size;
};

// True for "." and ".." alone, so a folder named ".a" or "..." still counts as a real one. Each
// character is read after the one before it proved not to be the terminator, so a short name is
// not overrun.
bool IsDots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Puts a backslash between the two unless the folder already ends in a separator: "C:\Docs" and
// "*" give "C:\Docs\*", while "C:\" gains no second one.
std::wstring JoinPath(const std::wstring& folder, const wchar_t* name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + name;
}

// The pattern of the filter's pair `index` ("desc\0pattern\0...\0\0"); the
// first pair's when there are fewer pairs, "*" when there is none.
std::wstring FilterPattern(const wchar_t* filter, unsigned index) {
  if (!filter || !*filter) return L"*";
  std::wstring first;
  const wchar_t* p = filter;
  // With "Wallets\0*.wal\0All\0*.*\0\0", index 1 passes "*.wal", remembers it as the first, and
  // returns "*.*". Index 5 runs into the closing empty string, leaves the loop and falls back to
  // "*.wal".
  for (unsigned pair = 0; *p; ++pair) {
    const wchar_t* pattern = p + wcslen(p) + 1;  // past the description
    // A description without a pattern ends the walk; stepping on from an empty pattern would read
    // past the double terminator.
    if (!*pattern) break;
    if (pair == 0) first = pattern;
    if (pair == index) return pattern;
    p = pattern + wcslen(pattern) + 1;
  }
  return first.empty() ? L"*" : first;
}

class DocList {
 public:
  // Copies the strings it needs from the creation record, so the record need not outlive the
  // creating call. Folder and pattern then stay the same for the control's life.
  DocList(HWND hwnd, const DocListCreate& create)
      : hwnd_(hwnd), pattern_(FilterPattern(create.filter, create.filterIndex)) {
    folder_ = (create.folder && *create.folder) ? std::wstring(create.folder) : DocumentsFolder();
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  bool OnCreate();
  void OnSize(int width, int height);
  LRESULT OnNotify(const NMHDR* hdr);
  LRESULT OnGetSelectedPath(WPARAM capacity, wchar_t* buffer);
  LRESULT OnDeleteDocument(wchar_t* buffer);
  LRESULT OnSelectDocument(const wchar_t* path);
  LRESULT OnSetEmptyText(const wchar_t* text);
  void PlaceHint();
  void OnHeld(const ContextGestureInfo* gesture);
  LRESULT OnActivate();
  int Refresh();

  void Scan();
  void ScanFolder(const std::wstring& folder, bool withSubfolders);
  void Fill();
  void SizeColumns();
  int Selected() const;
  int Find(const std::wstring& path) const;
  void Select(int item);
  void Open(int item);
  LRESULT SendNotify(UINT code, int item, const wchar_t* path);

  HWND hwnd_;
  // Null until OnCreate has made it, which is why handlers that can run earlier test it.
  HWND list_ = nullptr;
  HWND hint_ = nullptr;  // over the list while it is empty
  // Kept while documents are listed too, so the hint can appear as soon as a later scan finds
  // none.
  std::wstring hintText_;
  std::wstring folder_;
  std::wstring pattern_;
  // In display order: Fill inserts entry i as row i and stores i in the row's lParam. Whatever
  // changes this vector must be followed by Fill, or the rows point at the wrong documents.
  std::vector<DocEntry> docs_;
};

LRESULT CALLBACK DocList::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null for messages that arrive before WM_NCCREATE; those go to the default procedure.
  auto* self = reinterpret_cast<DocList*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* create = static_cast<const DocListCreate*>(cs->lpCreateParams);
    // From here on the object takes the window's messages. This one still goes through Handle to
    // DefWindowProcW, whose nonzero answer lets the creation continue.
    self = AdoptWindowState(hwnd, GWLP_USERDATA, std::make_unique<DocList>(hwnd, *create));
  } else if (msg == WM_NCDESTROY) {
    // The last message a window gets. self is not touched after this call, hence the direct
    // return.
    TakeWindowState<DocList>(hwnd, GWLP_USERDATA);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self ? self->Handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT DocList::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Answering -1 makes CreateWindowExW destroy the window and return null, which DocList_Create
    // hands to its caller.
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_SIZE: OnSize(LOWORD(lp), HIWORD(lp)); return 0;
    case WM_SETFOCUS: if (list_) SetFocus(list_); return 0;
    case WM_SETFONT:
      if (list_) SendMessageW(list_, WM_SETFONT, wp, lp);
      // The column widths are measured in the list's font, so a new font needs new widths.
      SizeColumns();
      return 0;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<const NMHDR*>(lp));
    case DLM_ACTIVATE: return OnActivate();
    case DLM_REFRESH: return Refresh();
    case DLM_GETSELECTEDPATH: return OnGetSelectedPath(wp, reinterpret_cast<wchar_t*>(lp));
    case DLM_SELECTDOCUMENT: return OnSelectDocument(reinterpret_cast<const wchar_t*>(lp));
    case DLM_SETEMPTYTEXT: return OnSetEmptyText(reinterpret_cast<const wchar_t*>(lp));
    case WM_CTLCOLORSTATIC:
      // The hint: grey on the list's white.
      SetTextColor(reinterpret_cast<HDC>(wp), RGB(110, 110, 110));
      SetBkColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case DLM_DELETEDOCUMENT: return OnDeleteDocument(reinterpret_cast<wchar_t*>(lp));
    default: return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

bool DocList::OnCreate() {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  list_ = CreateWindowExW(0, WC_LISTVIEWW, L"",
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                              LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                          0, 0, rc.right, rc.bottom, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)),
                          reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE)), nullptr);
  if (!list_) return false;
  // A hold offers the document's commands instead of opening it.
  EnableTapAndHold(list_, TapHoldMode::Notify);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // The platform's control has its own fixed column texts.
  static const wchar_t* const kTitles[] = {L"Name", L"Date", L"Size"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.fmt = i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    // A placeholder; SizeColumns sets the real widths once the font and all columns are in place.
    col.cx = 60;
    col.pszText = const_cast<wchar_t*>(kTitles[i]);
    ListView_InsertColumn(list_, i, &col);
  }
  Scan();
  Fill();
  SizeColumns();
  return true;
}

void DocList::OnSize(int width, int height) {
  if (!list_) return;
  MoveWindow(list_, 0, 0, width, height, TRUE);
  SizeColumns();
  PlaceHint();
}

// Date and size get what their widest text needs; the name gets the rest.
void DocList::SizeColumns() {
  if (!list_) return;
  RECT rc;
  GetClientRect(list_, &rc);
  int width = rc.right - rc.left;
  int date = ListView_GetStringWidth(list_, L"88/88/8888") + 12;
  int size = ListView_GetStringWidth(list_, L"8888K") + 14;
  // In a 240-pixel list whose sample texts measure 60 and 34 pixels, the date gets 72, the size 48
  // and the name 120. In a very narrow list the name keeps 40, and the columns together become
  // wider than the list.
  int name = std::max(40, width - date - size);
  ListView_SetColumnWidth(list_, 0, name);
  ListView_SetColumnWidth(list_, 1, date);
  ListView_SetColumnWidth(list_, 2, size);
}

// Appends the matching files of one folder to docs_, then those of its direct subfolders. The
// nested calls pass false, which limits the depth to one. Subfolders are gathered first and
// visited after FindClose, so one search handle is open at a time.
void DocList::ScanFolder(const std::wstring& folder, bool withSubfolders) {
  WIN32_FIND_DATAW fd;
  // Searches for "*" rather than the pattern, because subfolders must be seen whatever they are
  // called; files are matched one by one below.
  HANDLE find = FindFirstFileW(JoinPath(folder, L"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> subfolders;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Links are not followed: a link could lead anywhere, or back here.
      if (withSubfolders && !IsDots(fd.cFileName) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        subfolders.push_back(JoinPath(folder, fd.cFileName));
      continue;
    }
    // PathMatchSpecW also takes several patterns separated by semicolons.
    if (!PathMatchSpecW(fd.cFileName, pattern_.c_str())) continue;
    DocEntry doc;
    doc.path = JoinPath(folder, fd.cFileName);
    // The program keeps paths in 260-character buffers; a longer one could
    // not be opened, so it is not offered.
    if (doc.path.size() >= MAX_PATH) continue;
    doc.name = fd.cFileName;
    size_t dot = doc.name.rfind(L'.');
    // Cuts at the last dot: "notes.v2.wal" shows as "notes.v2". A name whose one dot comes first,
    // such as ".wal", stays whole, as it would otherwise be empty.
    if (dot != std::wstring::npos && dot > 0) doc.name.resize(dot);
    doc.written = fd.ftLastWriteTime;
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
    // High 1 and low 0 give 4,294,967,296 bytes.
    doc.size = (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    docs_.push_back(std::move(doc));
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  for (const auto& sub : subfolders) ScanFolder(sub, false);
}

// Rebuilds docs_ from the disk without touching the list view. Earlier indexes and references into
// docs_ are void afterwards, and Fill must run before rows are used again.
void DocList::Scan() {
  docs_.clear();
  // An empty folder would turn the search into a bare "*", which means the process's current
  // directory.
  if (!folder_.empty()) ScanFolder(folder_, true);
  std::sort(docs_.begin(), docs_.end(), [](const DocEntry& a, const DocEntry& b) {
    int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.name.c_str(), -1, b.name.c_str(), -1);
    if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
    // Files of the same name in different subfolders are ordered by path, so they keep their
    // places from one refresh to the next.
    return lstrcmpiW(a.path.c_str(), b.path.c_str()) < 0;
  });
}

void DocList::Fill() {
  // Painting is off while rows are replaced, to avoid flicker. Changes made meanwhile are not
  // drawn, so the list is invalidated once painting is on again.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list_);
  for (size_t i = 0; i < docs_.size(); ++i) {
    const DocEntry& doc = docs_[i];
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(doc.name.c_str());
    item.lParam = static_cast<LPARAM>(i);
    int at = ListView_InsertItem(list_, &item);
    if (at < 0) continue;

    // Stays empty when the time cannot be converted, which leaves the date cell blank.
    wchar_t text[64] = L"";
    FILETIME local;
    SYSTEMTIME st;
    if (FileTimeToLocalFileTime(&doc.written, &local) && FileTimeToSystemTime(&local, &st))
      GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text, 64);
    ListView_SetItemText(list_, at, 1, text);
    // Rounds up, so that a small file does not show as 0K: 1 and 1024 bytes give 1K, 1025 gives
    // 2K, and only an empty file gives 0K.
    ULONGLONG kb = (doc.size + 1023) / 1024;
    // The format takes a 32-bit number, so a larger count is capped instead of wrapping round.
    wsprintfW(text, L"%luK", static_cast<unsigned long>(std::min<ULONGLONG>(kb, 0xFFFFFFFFu)));
    ListView_SetItemText(list_, at, 2, text);
  }
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
  PlaceHint();
}

// Places the hint and shows or hides it. It runs after each event that can change the outcome: a
// resize, a refill and a new text. Until OnSetEmptyText has made the hint there is nothing to do.
void DocList::PlaceHint() {
  if (!hint_ || !list_) return;
  RECT rc, header = {};
  GetClientRect(list_, &rc);
  if (HWND h = ListView_GetHeader(list_)) GetWindowRect(h, &header);
  // Starts 16 pixels below the column titles: a 20-pixel header gives 36. Without a header both
  // edges are zero and the top is 16.
  const int top = (header.bottom - header.top) + 16;
  MoveWindow(hint_, 8, top, std::max(0, static_cast<int>(rc.right) - 16), 44, TRUE);
  const bool show = docs_.empty() && !hintText_.empty();
  // Raised above its sibling, the list view, which has WS_CLIPSIBLINGS and so does not paint over
  // it.
  SetWindowPos(hint_, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

LRESULT DocList::OnSetEmptyText(const wchar_t* text) {
  hintText_ = text ? text : L"";
  // Made at the first request, without WS_VISIBLE, and given the font the list has then; PlaceHint
  // decides whether it shows.
  if (!hint_) {
    hint_ = CreateWindowExW(0, L"Static", L"", WS_CHILD | SS_CENTER | SS_NOPREFIX, 0, 0, 0, 0, hwnd_, nullptr,
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE)), nullptr);
    if (hint_) SendMessageW(hint_, WM_SETFONT, SendMessageW(list_, WM_GETFONT, 0, 0), FALSE);
  }
  if (hint_) SetWindowTextW(hint_, hintText_.c_str());
  PlaceHint();
  return 1;
}

// The selected row, or -1. The list allows one selection, so the first match is the whole answer;
// callers use it as an index into docs_.
int DocList::Selected() const {
  return list_ ? ListView_GetNextItem(list_, -1, LVNI_SELECTED) : -1;
}

int DocList::Find(const std::wstring& path) const {
  for (size_t i = 0; i < docs_.size(); ++i)
    if (lstrcmpiW(docs_[i].path.c_str(), path.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

// The item must be a real row: for a list view, -1 here would mean all rows. Moving the focus as
// well makes the arrow keys continue from this row.
void DocList::Select(int item) {
  ListView_SetItemState(list_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list_, item, FALSE);
}

int DocList::Refresh() {
  int selected = Selected();
  // The path is remembered, not the row, because a new file can shift rows: a document at row 2
  // moves to 3 when another sorts ahead of it. It is a copy, since Scan clears docs_.
  std::wstring keep = selected >= 0 ? docs_[selected].path : std::wstring();
  Scan();
  Fill();
  int again = keep.empty() ? -1 : Find(keep);
  if (again >= 0) Select(again);
  return static_cast<int>(docs_.size());
}

LRESULT DocList::OnActivate() {
  if (list_) {
    SetFocus(list_);
    if (Selected() < 0 && !docs_.empty()) Select(0);
  }
  return 1;
}

LRESULT DocList::OnGetSelectedPath(WPARAM capacity, wchar_t* buffer) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  int item = Selected();
  if (item < 0) return 0;
  const std::wstring& path = docs_[item].path;
  // The capacity includes the terminator: a path of 10 characters needs 11. When it does not fit,
  // the buffer stays empty as set above.
  if (path.size() >= capacity) return 0;
  wmemcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}

LRESULT DocList::OnDeleteDocument(wchar_t* buffer) {
  if (!buffer) return 0;
  // A given path is looked up among the listed documents, so one that is not there ends the call
  // before anything is asked or deleted.
  int item = buffer[0] ? Find(buffer) : Selected();
  if (item < 0) return 0;
  std::wstring path = docs_[item].path;
  // Fits a buffer of MAX_PATH characters, because ScanFolder keeps paths shorter than that.
  wmemcpy(buffer, path.c_str(), path.size() + 1);
  // The parent may destroy the control while it is asked, and this object with it. The handle and
  // the path are therefore locals, and no member is used until IsWindow has confirmed the window.
  HWND self = hwnd_;
  LRESULT keep = SendNotify(DLN_CONFIRMDELETE, item, path.c_str());
  if (!IsWindow(self) || keep != 0) return 0;
  if (!DeleteFileW(path.c_str())) return 0;
  // The list is read again before the parent is told, so it lays out the new contents. The deleted
  // path is no longer found, which leaves nothing selected.
  Refresh();
  SendNotify(DLN_RELAYOUT, -1, nullptr);
  return 1;
}

LRESULT DocList::OnSelectDocument(const wchar_t* path) {
  if (!path) return 0;
  const int item = Find(path);
  if (item < 0) return 0;
  Select(item);
  return 1;
}

void DocList::OnHeld(const ContextGestureInfo* gesture) {
  LVHITTESTINFO hit = {};
  hit.pt = gesture->ptClient;
  // The hit test fills in the row and the flags; a point on no row ends here, before the selection
  // changes.
  if (ListView_SubItemHitTest(list_, &hit) < 0 || !(hit.flags & LVHT_ONITEM)) return;
  LVITEMW lv = {};
  lv.mask = LVIF_PARAM;
  lv.iItem = hit.iItem;
  if (!ListView_GetItem(list_, &lv)) return;
  const int item = static_cast<int>(lv.lParam);
  if (item < 0 || item >= static_cast<int>(docs_.size())) return;
  Select(hit.iItem);
  UpdateWindow(list_);  // the held row shows selected under its menu
  const std::wstring path = docs_[item].path;  // the parent may refresh the list
  DocListContextNotify nm = {};
  nm.note.hdr.hwndFrom = hwnd_;
  nm.note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  nm.note.hdr.code = DLN_CONTEXTMENU;
  nm.note.item = item;
  nm.note.path = path.c_str();
  nm.ptScreen = gesture->ptScreen;
  // The last step, because the parent may destroy the control during the call.
  SendMessageW(GetParent(hwnd_), WM_NOTIFY, nm.note.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Sends rather than posts, so the parent's answer comes back as the result and the record can live
// on the stack. The path must stay valid throughout, so callers pass a local copy, not a string
// inside docs_.
LRESULT DocList::SendNotify(UINT code, int item, const wchar_t* path) {
  DocListNotify nm = {};
  nm.hdr.hwndFrom = hwnd_;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  nm.hdr.code = code;
  nm.item = item;
  nm.path = path;
  return SendMessageW(GetParent(hwnd_), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void DocList::Open(int item) {
  // Also catches the -1 that Selected gives when Enter is pressed with no row selected.
  if (item < 0 || item >= static_cast<int>(docs_.size())) return;
  // A copy: the parent may refresh or destroy the list while it is told.
  std::wstring path = docs_[item].path;
  SendNotify(DLN_DOCUMENTOPENED, item, path.c_str());
}

LRESULT DocList::OnNotify(const NMHDR* hdr) {
  if (!hdr || hdr->hwndFrom != list_) return 0;
  switch (hdr->code) {
    case NM_CLICK: {
      // A tap on a row opens its document; a tap beside the rows does nothing.
      LVHITTESTINFO hit = {};
      hit.pt = reinterpret_cast<const NMITEMACTIVATE*>(hdr)->ptAction;
      if (ListView_SubItemHitTest(list_, &hit) >= 0 && (hit.flags & LVHT_ONITEM)) {
        LVITEMW lv = {};
        lv.mask = LVIF_PARAM;
        lv.iItem = hit.iItem;
        // The row's lParam, not its number, leads back to the document.
        if (ListView_GetItem(list_, &lv)) Open(static_cast<int>(lv.lParam));
      }
      return 0;
    }
    case NM_CONTEXTGESTURE:
      OnHeld(reinterpret_cast<const ContextGestureInfo*>(hdr));
      return 0;
    case LVN_KEYDOWN: {
      auto* key = reinterpret_cast<const NMLVKEYDOWN*>(hdr);
      if (key->wVKey == VK_RETURN) Open(Selected());
      return 0;
    }
    default: return 0;
  }
}

bool RegisterDocListClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  // The class is registered once per process; for a second control the query succeeds and nothing
  // more is done.
  if (GetClassInfoExW(instance, kDocListClass, &wc)) return true;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DocList::Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kDocListClass;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

HWND DocList_Create(const DocListCreate* create) {
  if (!create || !create->hwndParent) return nullptr;
  if (create->dwStructSize != DOCLIST_CREATE_DEVICE_SIZE && create->dwStructSize != sizeof(DocListCreate))
    return nullptr;
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
  // The list view's class must exist before the window is made, since OnCreate creates the list
  // inside the CreateWindowExW call below.
  InitCommonControlsEx(&icc);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterDocListClass(instance)) return nullptr;
  RECT rc = {};
  GetClientRect(create->hwndParent, &rc);
  // The record travels as the creation parameter to WM_NCCREATE, where the constructor copies what
  // it keeps. By the time this returns, the folder has been read and the list filled.
  return CreateWindowExW(0, kDocListClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, rc.right,
                         rc.bottom, create->hwndParent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(create->id)), instance,
                         const_cast<DocListCreate*>(create));
}

}  // namespace sb
