/* Control ids of the file picker (template 103 of the resource library).
 * Only #defines, so windres can include it beside res/resource.h.
 */
#ifndef SB_DIALOGS_FILE_PICKER_IDS_H
#define SB_DIALOGS_FILE_PICKER_IDS_H

#define IDC_FILE_PICKER_TITLE 1002
#define IDC_FILE_PICKER_LIST 1003

#endif
