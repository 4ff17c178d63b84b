/* Control ids of the category dialog, the three pickers and the search
 * dialog (templates 519, 522, 534, 536 and 518 of the resource library).
 * Only #defines, so windres can include it beside res/resource.h.
 */
#ifndef SB_DIALOGS_DIALOG_IDS_H
#define SB_DIALOGS_DIALOG_IDS_H

/* Shared by all four: the title line under the title bar. */
#define IDC_PICK_TITLE 1106
/* The pickers' list of choices. */
#define IDC_PICK_LIST 1027

/* Category dialog (519). */
#define IDC_CATEGORY_TEMPLATES 1023
#define IDC_CATEGORY_ICON 1024
#define IDC_CATEGORY_PROTECTED 1025
#define IDC_CATEGORY_CARD_TYPE 1026
#define IDC_CATEGORY_NAME 1074
#define IDC_CATEGORY_NAME_LABEL 1075
#define IDC_CATEGORY_ICON_LABEL 1076
#define IDC_CATEGORY_TYPE_LABEL 1077

/* Category template picker (534). */
#define IDC_TEMPLATE_APPLY_ICON 1048

/* Card type chooser (522). */
#define IDC_CARD_TYPE_PROMPT 1052

/* Search dialog (518); its heading is IDC_PICK_TITLE. */
#define IDC_FIND_BUTTON 1049
#define IDC_FIND_LIST 1050
#define IDC_FIND_TEXT 1051
#define IDC_FIND_LABEL 1053

#endif
