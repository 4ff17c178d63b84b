// The device's save-file dialog: a full-screen page in the device's manner
// instead of the desktop's common dialog, rooted in the documents folder.
//
// DeviceGetSaveFileName takes GetSaveFileNameW's record and answers as it
// does: true with the chosen full host path in ofn->lpstrFile (and
// nFileOffset, nFileExtension, nFilterIndex set), false when cancelled or
// when the record is unusable (null, wrong size, no buffer). The page shows
// the fields the device's own does:
//   Name    an edit, filled from the file-name part of ofn->lpstrFile;
//   Folder  "None" (the documents folder itself) or one of its direct
//           subfolders (links and hidden folders are not offered), the one
//           ofn->lpstrFile or lpstrInitialDir names when it is one of these;
//   Type    the descriptions of ofn->lpstrFilter (ofn->nFilterIndex, 1-based,
//           picks the first shown).
// The title bar shows ofn->lpstrTitle (else "Save As") with its OK button;
// the menu bar has Save and Cancel. OK and Save take the name: a name without
// an extension gets the type's (from its pattern, "*.wal" gives "wal", else
// ofn->lpstrDefExt); a name that is empty, is only dots or spaces, or holds
// a character a file name cannot (\ / : * ? " < > |) is refused with a
// message and the page stays; with OFN_OVERWRITEPROMPT an existing file is
// replaced only after a Yes. A path longer than ofn->nMaxFile - 1 is refused
// with a message, never cut short. No path can lead outside the documents
// folder. The name's edit raises the input panel, which goes again with the
// page if the page raised it.
//
// The page is a modal dialog on the calling thread, tagged with template
// number kSaveDialogTemplate (dialog_tag.h) so tests can find it. Its
// controls have the ids below. Threads: the user-interface thread only.
#pragma once

#include <windows.h>
#include <commdlg.h>

namespace sb {

constexpr UINT kSaveDialogTemplate = 0x5AFE;
constexpr int IDC_SAVE_NAME = 3001;
constexpr int IDC_SAVE_FOLDER = 3002;
constexpr int IDC_SAVE_TYPE = 3003;

bool DeviceGetSaveFileName(OPENFILENAMEW* ofn);

}  // namespace sb
