/* Control ids of the password dialogs (templates IDD_PASSWORD_PROMPT 517 and
 * IDD_NEW_PASSWORD 515 in res/dialogs/password.rc). Only #defines, so the
 * resource compiler can include it too. */
#ifndef SB_PASSWORD_IDS_H
#define SB_PASSWORD_IDS_H

#define IDC_PASSWORD 1036        /* the password entry; the new password */
#define IDC_PASSWORD_AGAIN 1037  /* the new password again */
#define IDC_PROMPT_WALLET 1038   /* which wallet asks */
#define IDC_PROMPT_HEADING 1102
#define IDC_COUNTDOWN_CAPTION 1106
#define IDC_COUNTDOWN 1107

/* Keypad */
#define IDC_KEY_1 1054
#define IDC_KEY_2 1055
#define IDC_KEY_3 1019
#define IDC_KEY_4 1056
#define IDC_KEY_5 1023
#define IDC_KEY_6 1022
#define IDC_KEY_7 1024
#define IDC_KEY_8 1026
#define IDC_KEY_9 1025
#define IDC_KEY_0 1027
#define IDC_KEY_BACKSPACE 1028
#define IDC_KEY_CLEAR 1029

#endif
