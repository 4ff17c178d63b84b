// The document list: the control that shows the wallet files of the device's
// documents folder while no wallet is open, and from which the user opens one.
//
// It is our own window class, "SafebinderMax.DocList", made by DocList_Create
// as a child of the given parent. It lists the files that match the filter's
// pattern in the folder and in each of its direct subfolders (not deeper),
// sorted by name without regard to case, with name, date and size in a
// report-style list view that fits a 240-pixel screen. The control owns its
// list view and its list of documents; the parent owns the control and
// destroys it (DestroyWindow) when it leaves document-list mode.
//
// Messages the control answers (plain message numbers, sent by the parent):
//   DLM_ACTIVATE (1624), 0 / 0: gives the list the keyboard focus and selects
//     the first document when none is selected. Returns 1.
//   DLM_REFRESH (1628), 0 / 0: reads the folder again and redraws the list,
//     keeping the selected document when it is still there. Returns the
//     number of documents. The control also reads the folder when created.
//   DLM_GETSELECTEDPATH (1630), capacity in characters / wchar_t* buffer:
//     copies the full path of the selected document. Returns 1; 0 with the
//     buffer emptied (when it has room) if nothing is selected or the path
//     does not fit. A path is never cut short.
//   DLM_SELECTDOCUMENT (1632), 0 / const wchar_t* path: selects the listed
//     document with this path (compared without regard to case) and brings
//     it into view. Returns 1; 0 when it is not listed (the selection stays).
//   DLM_SETEMPTYTEXT (1634), 0 / const wchar_t* text: the hint the control
//     shows over the empty list while it lists no document (copied; null or
//     empty: none). Returns 1.
//   DLM_DELETEDOCUMENT (1644), 0 / wchar_t* buffer of at least MAX_PATH
//     characters: deletes a document after the parent has agreed. An empty
//     buffer means the selected document; a path given must be one of the
//     listed documents (nothing outside the list is ever deleted). The
//     control sends DLN_CONFIRMDELETE; when the parent answers 0 it deletes
//     the file, reads the folder again and sends DLN_RELAYOUT. The buffer
//     receives the path worked on. Returns 1 when the file was deleted.
//
// Notifications (WM_NOTIFY to the parent, code as below, idFrom the control
// id, lParam a DocListNotify that lives only for the call):
//   DLN_DOCUMENTOPENED (11000): a document was tapped (or chosen with the
//     Enter key); path is its full path. The answer is ignored.
//   DLN_CONFIRMDELETE (11005): path is about to be deleted; answer nonzero
//     (DWLP_MSGRESULT in a dialog) to keep it, 0 to go ahead.
//   DLN_RELAYOUT (11015): the list changed its contents; the parent lays the
//     control out again. path is null. The answer is ignored.
//   DLN_CONTEXTMENU (11020): a document was held (tap-and-hold, or a right
//     click); it is selected first, so commands on the selected document act
//     on it. lParam is a DocListContextNotify: the DocListNotify, then the
//     point held in screen coordinates. A hold beside the rows selects and
//     sends nothing; a hold never opens a document. The answer is ignored.
//
// Record layouts. The device is 32-bit: there DocListCreate is 24 bytes and
// DocListNotify has its path pointer at byte offset 16 (NMHDR is 12 bytes,
// then the item index, then the path). On a 64-bit build the same fields keep
// their order with natural alignment: NMHDR is 24 bytes, the path pointer is
// at offset 32, and DocListCreate is 40 bytes. Callers use the field names,
// never byte offsets; DocList_Create accepts dwStructSize of either 24
// (DOCLIST_CREATE_DEVICE_SIZE) or sizeof(DocListCreate).
//
// Failure: DocList_Create returns null (bad record, no parent, window not
// made). A folder that cannot be read gives an empty list. Threads: the
// parent's user-interface thread only.
#pragma once

#include <windows.h>

#include <cstddef>

namespace sb {

constexpr wchar_t kDocListClass[] = L"SafebinderMax.DocList";

constexpr UINT DLM_ACTIVATE = 1624;
constexpr UINT DLM_REFRESH = 1628;
constexpr UINT DLM_GETSELECTEDPATH = 1630;
constexpr UINT DLM_SELECTDOCUMENT = 1632;
constexpr UINT DLM_SETEMPTYTEXT = 1634;
constexpr UINT DLM_DELETEDOCUMENT = 1644;

constexpr UINT DLN_DOCUMENTOPENED = 11000;
constexpr UINT DLN_CONFIRMDELETE = 11005;
constexpr UINT DLN_RELAYOUT = 11015;
constexpr UINT DLN_CONTEXTMENU = 11020;

constexpr DWORD DOCLIST_CREATE_DEVICE_SIZE = 24;

struct DocListCreate {
  DWORD dwStructSize;      // DOCLIST_CREATE_DEVICE_SIZE or sizeof(DocListCreate)
  HWND hwndParent;         // required
  const wchar_t* folder;   // null or empty: the device's documents folder
  const wchar_t* filter;   // "description\0pattern\0\0"; patterns split by ';'
  WORD filterIndex;        // 0-based pair of the filter to use
  WORD id;                 // control id
  DWORD flags;             // none defined; pass 0
};

struct DocListNotify {
  NMHDR hdr;
  int item;                // index of the document in the list, -1 for none
  const wchar_t* path;     // full path, valid during the notification only
};

struct DocListContextNotify {
  DocListNotify note;      // item and path of the held document
  POINT ptScreen;          // where it was held
};

#if defined(_WIN64)
static_assert(offsetof(DocListNotify, path) == 32, "64-bit layout as documented");
static_assert(sizeof(DocListCreate) == 40, "64-bit layout as documented");
#else
static_assert(offsetof(DocListNotify, path) == 16, "device layout");
static_assert(sizeof(DocListCreate) == DOCLIST_CREATE_DEVICE_SIZE, "device layout");
#endif

// Makes the control as a visible child of create->hwndParent at (0, 0) with
// the parent's client size; the parent moves it where it belongs.
HWND DocList_Create(const DocListCreate* create);

}  // namespace sb
