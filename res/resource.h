// Identifiers of the program's resources, controls and commands. One number can name different
// things in different resource kinds or dialogs (dialog 130 and bitmap 130; control 1010).
#pragma once

// Dialog templates.
constexpr unsigned IDD_VERSION = 100;
constexpr unsigned IDD_CREATURE = 102;
constexpr unsigned IDD_SETTINGS = 130;

// Icon and menu.
constexpr unsigned IDR_MAINFRAME = 128;
constexpr unsigned IDR_POPUP = 129;

// Face bitmaps.
constexpr unsigned IDB_FACE_BLACK = 130;
constexpr unsigned IDB_FACE_RED = 131;
constexpr unsigned IDB_FACE_BLUE = 132;
constexpr unsigned IDB_FACE_GREEN = 133;
constexpr unsigned IDB_FACE_TEAL = 134;
constexpr unsigned IDB_FACE_OLIVE = 135;
constexpr unsigned IDB_FACE_PURPLE = 136;

// Controls of IDD_CREATURE.
constexpr int IDC_FACE_BLACK = 1000;
constexpr int IDC_FACE_PURPLE = 1001;
constexpr int IDC_FACE_RED = 1002;
constexpr int IDC_FACE_BLUE = 1003;
constexpr int IDC_FACE_GREEN = 1004;
constexpr int IDC_FACE_TEAL = 1005;
constexpr int IDC_FACE_OLIVE = 1006;
constexpr int IDC_MENU_BUTTON = 1010;

// Controls of IDD_SETTINGS.
constexpr int IDC_WAIT_MINUTES = 1008;
constexpr int IDC_USE_WAV = 1009;
constexpr int IDC_BROWSE = 1010;

// Menu commands.
constexpr unsigned IDM_SETTINGS = 32771;
constexpr unsigned IDM_VERSION = 32772;
constexpr unsigned IDM_EXIT = 32774;
constexpr unsigned IDM_STOP_SOUND = 32775;
constexpr unsigned IDM_SHOW = 32776;

// Controls without a number of their own.
constexpr int IDC_STATIC = -1;
