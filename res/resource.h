/* Resource numbers of safebindermaxres.dll, by kind.
 *
 * The one list of every string, bitmap, dialog template, menu and menu bar
 * number that the program and the library share. Only #defines, so C, C++
 * and windres can all include it. Strings (IDS_) get their texts from
 * res/strings/*.txt; the build fails when a text names a string not listed
 * here or two strings share a number.
 */
#ifndef SB_RESOURCE_H
#define SB_RESOURCE_H

/* ---- Bitmaps ---------------------------------------------------------- */
/* Icon strips: image and mask pairs; an icon number is its position in the
   whole list, across the four strips of a size in this order. */
#define IDB_ICONS16_1 120
#define IDB_ICONS16_1_MASK 273
#define IDB_ICONS16_2 271
#define IDB_ICONS16_2_MASK 274
#define IDB_ICONS16_3 122
#define IDB_ICONS16_3_MASK 275
#define IDB_ICONS16_4 272
#define IDB_ICONS16_4_MASK 276
#define IDB_ICONS32_1 119
#define IDB_ICONS32_1_MASK 279
#define IDB_ICONS32_2 277
#define IDB_ICONS32_2_MASK 280
#define IDB_ICONS32_3 121
#define IDB_ICONS32_3_MASK 281
#define IDB_ICONS32_4 278
#define IDB_ICONS32_4_MASK 282
#define IDB_BANNER 283               /* document-list banner, 240 wide */
#define IDB_MAIN_MENUBAR 113         /* wallet-mode menu bar buttons, 2 images */
#define IDB_CARD_MENUBAR 137         /* card window menu bar buttons, 5 images */
#define IDB_PICTURE_GLYPHS 124       /* picture-position glyphs, normal */
#define IDB_PICTURE_GLYPHS_DISABLED 285
#define IDB_PICTURE_GLYPHS_MONO 287  /* normal strip, displays under 8 bpp */

/* ---- Dialog templates --------------------------------------------------- */
#define IDD_FILE_PICKER 103
#define IDD_BEAM 106
#define IDD_OPTIONS_SECURITY 511
#define IDD_OPTIONS_DISPLAY 512
#define IDD_OPTIONS_CUSTOM_FORMS 513
#define IDD_NEW_PASSWORD 515
#define IDD_PASSWORD_PROMPT 517
#define IDD_FIND_CARD 518
#define IDD_CATEGORY 519
#define IDD_CARD_TYPE_CHOOSER 522
#define IDD_CARD_NOTES 524
#define IDD_CARD_FIELDS 525
#define IDD_CARD_DISPLAY 526          /* screens narrower than 320 pixels */
#define IDD_CATEGORY_TEMPLATE_PICKER 534
#define IDD_ICON_PICKER 536
#define IDD_CARD_PICTURE 537
#define IDD_CARD_SOUND 545
#define IDD_OPTIONS_WEB 546
#define IDD_OPTIONS_ABOUT 551
#define IDD_OPTIONS_WEB_WIDE 553
#define IDD_OPTIONS_ABOUT_WIDE 554
#define IDD_CARD_DISPLAY_WIDE 556
#define IDD_CONFIRM_PANEL 557

/* ---- Menus (context menus; their first pop-up is tracked) --------------- */
#define IDM_CARD_CONTEXT 115
#define IDM_ROOT_CONTEXT 177
#define IDM_CATEGORY_CONTEXT 178

/* ---- Menu bars ---------------------------------------------------------- */
#define IDR_MENUBAR_DOCUMENT_LIST 112
#define IDR_MENUBAR_CATEGORIES 113
#define IDR_MENUBAR_CARD_NOTES 116
#define IDR_MENUBAR_CARD_VIEW 118
#define IDR_MENUBAR_CARD_VIEW_HIDDEN 119
#define IDR_MENUBAR_CARD_PAGE 120
#define IDR_MENUBAR_CARD_EDIT 121
#define IDR_MENUBAR_CARDS 180

/* ---- Strings: program, main window, commands ---------------------------- */
#define IDS_TITLE 100
#define IDS_TIP_NEW_CARD 102
#define IDS_TIP_NEW_CATEGORY 104          /* also the category dialog's new-mode title */
#define IDS_WALLET_PATTERN 106
#define IDS_WALLET_EXTENSION 107
#define IDS_VERSION_SUFFIX 108
#define IDS_CATEGORY_EDIT_TITLE 109
#define IDS_CATEGORY_TEMPLATES_NEW 110
#define IDS_CATEGORY_TEMPLATES_EDIT 111
#define IDS_ABOUT_PRODUCT 112
#define IDS_NAV_CATEGORIES 250
#define IDS_NAV_LOCKED 251
#define IDS_NAV_UNLOCKED 252
#define IDS_CAPTION_DELETE 253
#define IDS_ASK_DELETE_CATEGORY 254
#define IDS_CAPTION_WALLET_INFO 255
#define IDS_WALLET_INFO 256
#define IDS_WALLET_INFO_FORMS 257
#define IDS_ASK_DELETE_CARD 258
#define IDS_ASK_DELETE_THIS_CARD 259
#define IDS_CAPTION_ERROR 500
#define IDS_CAPTION_DONE 501
#define IDS_ERR_CATEGORY_NAME 503
#define IDS_CAPTION_CATEGORY 504
#define IDS_ERR_EXPORT_REPLACE 505
#define IDS_ERR_EXPORT_CREATE 507
#define IDS_ERR_NO_MEMORY 508
#define IDS_ERR_BAD_BEAMED_CARD 509
#define IDS_LOCKED_OUT_OPEN 510
#define IDS_CAPTION_LOCKED_OUT 511
#define IDS_ERR_NOT_A_WALLET 512
#define IDS_ERR_CUSTOM_FORMS 513
#define IDS_ERR_OPEN_WALLET 514
#define IDS_LOCKED_OUT 515
#define IDS_TOO_MANY_ATTEMPTS 516
#define IDS_ERR_UNKNOWN_CARD_TYPE 517
#define IDS_ERR_READ_CARD 518
#define IDS_FIRST_RUN_1 550
#define IDS_FIRST_RUN_2 551
#define IDS_FIRST_RUN_3 552
#define IDS_FIRST_RUN_4 553
#define IDS_CAPTION_WELCOME 554
#define IDS_ASK_DEFAULT_CATEGORIES 555
#define IDS_CAPTION_NEW_WALLET 556
#define IDS_ASK_PROTECT_DEFAULTS 557
#define IDS_DEFAULT_CATEGORY_BANK 558
#define IDS_DEFAULT_CATEGORY_TRAVEL 559
#define IDS_DEFAULT_CATEGORY_WEB 560
#define IDS_DEFAULT_CATEGORY_CREDIT 561
#define IDS_FIRST_RUN_5 580
#define IDS_WALLET_FILES 25008

/* ---- Strings: passwords ------------------------------------------------- */
#define IDS_ERR_PASSWORD_EMPTY 300
#define IDS_ERR_PASSWORD_MISMATCH 301
#define IDS_PASSWORD_CHANGED 302
#define IDS_WRONG_PASSWORD 304
#define IDS_ERR_PASSWORD_CHANGE 305
#define IDS_PROMPT_UNLOCK 306
#define IDS_PROMPT_CONFIRM 307
#define IDS_PROMPT_WALLET 308

/* ---- Strings: options sheet --------------------------------------------- */
#define IDS_PAGE_SECURITY 200
#define IDS_PAGE_DISPLAY 201
#define IDS_PAGE_ABOUT 203
#define IDS_ERR_IDLE_MINUTES 204
#define IDS_ERR_LOCKOUT_MINUTES 205
#define IDS_ERR_MAX_ATTEMPTS 206
#define IDS_PAGE_CUSTOM_FORMS 309
#define IDS_PAGE_WEB 311
#define IDS_FONT_7 370
#define IDS_FONT_7_BOLD 371
#define IDS_FONT_8 372
#define IDS_FONT_8_BOLD 373
#define IDS_FONT_9 374
#define IDS_FONT_9_BOLD 375
#define IDS_FONT_10 376
#define IDS_FONT_10_BOLD 377
#define IDS_ENCRYPTION 25018

/* ---- Strings: card screens ---------------------------------------------- */
#define IDS_YES 325
#define IDS_NO 326
#define IDS_SHOW_HIDDEN 329
#define IDS_HIDE_HIDDEN 330
#define IDS_LAYOUT_0 331
#define IDS_LAYOUT_1 332
#define IDS_LAYOUT_2 333
#define IDS_LAYOUT_3 334
#define IDS_NOTES_SIZE_LAST 335
#define IDS_HIDDEN_MASKED 336
#define IDS_HIDDEN_SHOWN 337
#define IDS_HIDDEN_AS_LAST 338
#define IDS_PICTURE_TILED 339
#define IDS_NO_SOUND 340
#define IDS_NO_PICTURE 355
#define IDS_FIND_FOUND 525
#define IDS_FIND_NONE 526
#define IDS_CAPTION_FIND 527
#define IDS_FIND_PROMPT 528
#define IDS_TEMPLATE_PICKER_TITLE 529
#define IDS_ICON_PICKER_TITLE 530
#define IDS_CARD_TYPE_TITLE 531
#define IDS_CARD_TYPE_PROMPT 532
#define IDS_LABEL_NAME 900
#define IDS_PICK_PICTURE 24002
#define IDS_PICK_SOUND 24003
#define IDS_TAB_VIEW 30000
#define IDS_TAB_EDIT 30001

/* ---- Strings: export and recovery --------------------------------------- */
#define IDS_EXPORT_NO_DATA 351
#define IDS_ASK_OPEN_EXPORT 352
#define IDS_EXPORT_CATEGORY 353
#define IDS_EXPORT_TITLE 354
#define IDS_RECOVERY_DONE 390
#define IDS_EXPORT_NO_CATEGORIES 600
#define IDS_EXPORT_CARD 998
#define IDS_EXPORT_NOTES 999
#define IDS_TEXT_FILES 25020
#define IDS_TEXT_PATTERN 25021

/* ---- Strings: beaming --------------------------------------------------- */
#define IDS_BEAM_RESET 8000
#define IDS_BEAM_NO_DEVICE 8001
#define IDS_BEAM_CONNECT_FAILED 8002
#define IDS_BEAM_FAILED 8003
#define IDS_BEAM_WAITING 8004
#define IDS_BEAM_REFUSED 8005
#define IDS_BEAM_REFUSED_SPACE 8006
#define IDS_BEAM_REFUSED_CREATE 8007
#define IDS_BEAM_SENT 8008
#define IDS_BEAM_NOT_CONFIRMED 8009
#define IDS_BEAM_SEARCHING 8010
#define IDS_BEAM_CANCEL_HINT 8011
#define IDS_BEAM_NO_WORKER 8012
#define IDS_BEAM_NO_SOCKET 8013
#define IDS_BEAM_CODED_FAILURE 8014
#define IDS_BEAM_REFUSED_OTHER 8015
#define IDS_BEAM_NO_FILE 8016
#define IDS_BEAM_NO_ANSWER 8017
#define IDS_BEAM_NO_SOCKETS 8018
#define IDS_CAPTION_BEAM 8019
#define IDS_BEAM_SIZE 8020
#define IDS_BEAM_SENDING 8021
#define IDS_BEAM_STOPPED 8022
#define IDS_BEAM_RECEIVE_TITLE 8023
#define IDS_BEAM_SEND_TITLE 8024
#define IDS_BEAM_RECEIVE_FAILED 8026
#define IDS_BEAM_RECEIVING 8027
#define IDS_BEAM_WRITE_FAILED 8029
#define IDS_BEAM_REFUSED_CREATE_SENT 8031
#define IDS_BEAM_CONNECTED 8032
#define IDS_BEAM_REFUSED_SPACE_SENT 8033
#define IDS_BEAM_BAD_DIGEST 8035
#define IDS_BEAM_RECEIVE_ERROR 8036
#define IDS_BEAM_LISTENING 8037
#define IDS_BEAM_PREPARING 8040
#define IDS_BEAM_RECEIVED 8041
#define IDS_CAPTION_NO_SPACE 8043
#define IDS_BEAM_NO_SPACE 8044

