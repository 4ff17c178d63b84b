// Resource numbers of the install-hook library's own resources (setup.rc).
// The library shares no resources with the program.
#pragma once

// Strings.
#define IDS_SETUP_CONTINUE 1         /* the welcome dialog's button */
#define IDS_SETUP_UNINSTALLER 6      /* caption of the removal messages */
#define IDS_SETUP_REMOVED 8          /* removal complete */
#define IDS_SETUP_INSTALLED 11       /* installation complete */
#define IDS_SETUP_CONFIRM_REMOVE 13  /* continue with removing? */
#define IDS_SETUP_INSTALLED_CAPTION 15
#define IDS_SETUP_SLOGAN 16          /* a setting of the package */
#define IDS_SETUP_VERSION 17

// The welcome dialog.
#define IDD_SETUP_WELCOME 104
#define IDC_SETUP_CONTINUE 1000
#define IDC_SETUP_SLOGAN 1001
#define IDC_SETUP_VERSION 1002

// Bitmaps (setup/art/make_art draws them).
#define IDB_SETUP_PRODUCT 105
#define IDB_SETUP_BANNER 106
