/* Control ids of the card window's notes, display, picture and sound pages
 * (templates 524, 526/556, 537 and 545 of the resource library). Ids repeat
 * across pages, as the templates have them. Only #defines, so windres can
 * include it beside res/resource.h.
 */
#ifndef SB_CARDS_PAGE_IDS_H
#define SB_CARDS_PAGE_IDS_H

/* The picture page (537) and the sound page (545). */
#define IDC_MEDIA_LABEL 1044        /* "Picture:" / "Sound:" */
#define IDC_PICTURE_NAME 1061
#define IDC_PICTURE_CHOOSE 1018
#define IDC_PICTURE_REMOVE 1019
#define IDC_PICTURE_POSITION_1 1020 /* 1020..1028: positions 1..9 */
#define IDC_PICTURE_POSITION_9 1028
#define IDC_PICTURE_TILE 1060       /* position 10 */
#define IDC_PICTURE_PREVIEW 1029
#define IDC_PICTURE_COLOUR 1030     /* card background from the picture */
#define IDC_PICTURE_POSITION_LABEL 1062
#define IDC_PICTURE_PREVIEW_LABEL 1063
#define IDC_SOUND_NAME 1068
#define IDC_SOUND_CHOOSE 1065
#define IDC_SOUND_REMOVE 1066
#define IDC_SOUND_PLAY 1067
#define IDC_SOUND_STOP 1070
#define IDC_SOUND_AUTO_PLAY 1033
#define IDC_SOUND_PLAY_LABEL 1064
#define IDC_SOUND_OPTIONS_LABEL 1069
/* The notes page (524) and the display page (526, 556). */
#define IDC_NOTES_TEXT 1030
#define IDC_DISPLAY_NOTES_SIZE 1032
#define IDC_DISPLAY_LAYOUT 1036
#define IDC_DISPLAY_HIDDEN_MODE 1035
#define IDC_DISPLAY_HIDDEN_LABEL 1047
#define IDC_DISPLAY_BOLD_VALUES 1017
#define IDC_DISPLAY_BOLD_LABELS 1018
#define IDC_DISPLAY_CARD_BACK 1019
#define IDC_DISPLAY_NOTES_BACK 1021
#define IDC_DISPLAY_CARD_TEXT 1022
#define IDC_DISPLAY_NOTES_TEXT 1023
#define IDC_DISPLAY_ICON 1024
#define IDC_DISPLAY_COLOURS_LABEL 1044
#define IDC_DISPLAY_CARD_LABEL 1045
#define IDC_DISPLAY_NOTES_LABEL 1046
#define IDC_DISPLAY_ICON_LABEL 1049

#endif
