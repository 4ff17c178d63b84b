/* Control ids of the options sheet's pages (templates 511, 512, 513, 546,
 * 551, 553 and 554 of the resource library). Only #defines, so windres can
 * include it beside res/resource.h.
 */
#ifndef SB_DIALOGS_OPTIONS_IDS_H
#define SB_DIALOGS_OPTIONS_IDS_H

/* Security page (511). */
#define IDC_OPT_IDLE_LOCK 1004
#define IDC_OPT_LOCK_WALLET 1006
#define IDC_OPT_EXIT_PROGRAM 1007
#define IDC_OPT_LOCKOUT 1008
#define IDC_OPT_LOCKOUT_MINUTES 1011
#define IDC_OPT_MAX_FAILED 1012
#define IDC_OPT_PASSWORD_AT_OPEN 1013
#define IDC_OPT_IDLE_MINUTES 1039

/* Display page (512). */
#define IDC_OPT_CLEARTYPE 1004
#define IDC_OPT_CARD_BACK 1019
#define IDC_OPT_NOTES_BACK 1021
#define IDC_OPT_CARD_TEXT 1022
#define IDC_OPT_NOTES_TEXT 1023
#define IDC_OPT_TEXT_SIZE 1032
#define IDC_OPT_TREE_FONT 1033
#define IDC_OPT_LAYOUT 1036
#define IDC_OPT_LABEL_CARD 1044
#define IDC_OPT_LABEL_NOTES 1045
#define IDC_OPT_LABEL_VIEW 1046

/* Custom forms page (513). */
#define IDC_OPT_FORMS_LIST 1016
#define IDC_OPT_USE_FORMS 1017

/* About (551, 554) and Web (546, 553) pages. */
#define IDC_OPT_PRODUCT 1000
#define IDC_OPT_WEB_LINK 1057
#define IDC_OPT_ENCRYPTION 1072
#define IDC_OPT_VERSION 1076

#endif
