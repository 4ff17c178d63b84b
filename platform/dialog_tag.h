// Dialogs by template number: running a dialog from a module's template and
// marking its window with that number, so UI tests can tell dialogs apart.
//
// RunTemplateDialog is DialogBoxIndirectParamW over the template found in
// inst (resource type 5); it returns the end code, or -1 when the template is
// missing or the dialog could not be made. The dialog procedure sees every
// message from WM_INITDIALOG on, with its own lParam, exactly as if it had
// been run directly. CreateTemplateDialog is the modeless form (null on
// failure). Threads: the user-interface thread.
#pragma once

#include <windows.h>

namespace sb {

void TagDialogTemplate(HWND dialog, UINT templateId);
UINT DialogTemplateOf(HWND dialog);  // 0 when untagged

INT_PTR RunTemplateDialog(HINSTANCE inst, UINT templateId, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateTemplateDialog(HINSTANCE inst, UINT templateId, HWND owner, DLGPROC proc, LPARAM param);

}  // namespace sb
