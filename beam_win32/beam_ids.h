/* Control ids of the beam dialog (template 106 of the resource library) and
 * its private messages. Only #defines, so windres can include it beside
 * res/resource.h.
 */
#ifndef SB_BEAM_WIN_BEAM_IDS_H
#define SB_BEAM_WIN_BEAM_IDS_H

#define IDC_BEAM_TITLE 1106
#define IDC_BEAM_LINE1 1014
#define IDC_BEAM_LINE2 1015
#define IDC_BEAM_PROGRESS 1016
/* The five animation images; frame 0 shows 1021, frame 4 (the rest frame) 1017. */
#define IDC_BEAM_FRAME_4 1017
#define IDC_BEAM_FRAME_3 1018
#define IDC_BEAM_FRAME_2 1019
#define IDC_BEAM_FRAME_1 1020
#define IDC_BEAM_FRAME_0 1021

/* wParam: an event code of the role; lParam: its value. */
#define MSG_BEAM_EVENT 3068
/* wParam 1: the content starts (lParam = size); 2: lParam = bytes so far. */
#define MSG_BEAM_PROGRESS 3069
/* wParam: a status line (1 or 2) whose text a worker changed. */
#define MSG_BEAM_LINE 3070

#endif
