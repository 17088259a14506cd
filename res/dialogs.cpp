// The three dialog templates, in dialog units, with every text, style and the tab order.
#include "platform/constants.h"
#include "res/resource.h"
#include "res/resources.h"

namespace pom::res {

namespace {

// All three templates share this font. Dialog units scale with the font, so changing it resizes
// every dialog except for the creature's client area, which is fixed in pixels.
constexpr DialogFont kGothic9{9, "ＭＳ Ｐゴシック", 0, false, 1};

// The version text's lines are separated by line feeds alone.
constexpr const char* kVersionText =
    "          Pom.exe   Ver 2.13\n"
    "\n"
    "              2001-04-08\n"
    "\n"
    "(C) 2001 The Pom authors";

// A text line takes about 8 vertical dialog units, so these three lines need 24 of the 26 that
// their control has; a fourth would not fit.
constexpr const char* kContactText =
    "Contact: pom-authors@example.org\n"
    "\n"
    "Home page: https://example.org/pom/";

// The low bits of the style choose the kind of control in KindOf: 1 on a button makes OK the
// default push button, 7 a group box, and 3 on a static an icon.
constexpr DialogControl kVersionControls[] = {
    {IDOK, "button", "OK", 0, 109, 114, 35, 15, 0x50030001, 0},
    {IDC_STATIC, "static", kVersionText, 0, 14, 10, 110, 44, 0x50020000, 0},
    {IDC_STATIC, "static", "", IDR_MAINFRAME, 129, 47, 18, 20, 0x50000003, 0},
    {IDC_STATIC, "static", kContactText, 0, 14, 79, 144, 26, 0x50020000, 0},
    {IDC_STATIC, "button", "", 0, 13, 59, 89, 5, 0x50000007, 0},
};

// The seven faces cover the same area and, like the button, lack the WS_VISIBLE bit that the other
// dialogs' controls carry (0x4 instead of 0x5 in the top digit). DefaultButton does not test
// visibility, so it finds the button even while hidden.
constexpr DialogControl kCreatureControls[] = {
    {IDC_FACE_BLACK, "static", "", IDB_FACE_BLACK, 0, 0, 33, 38, 0x4000000E, 0},
    {IDC_FACE_PURPLE, "static", "", IDB_FACE_PURPLE, 0, 0, 33, 38, 0x4000000E, 0},
    {IDC_FACE_RED, "static", "", IDB_FACE_RED, 0, 0, 33, 38, 0x4000000E, 0},
    {IDC_FACE_BLUE, "static", "", IDB_FACE_BLUE, 0, 0, 33, 38, 0x4000000E, 0},
    {IDC_FACE_GREEN, "static", "", IDB_FACE_GREEN, 0, 0, 33, 38, 0x4000000E, 0},
    {IDC_FACE_TEAL, "static", "", IDB_FACE_TEAL, 0, 0, 33, 38, 0x4000000E, 0},
    {IDC_FACE_OLIVE, "static", "", IDB_FACE_OLIVE, 0, 0, 33, 38, 0x4000000E, 0},
    {IDC_MENU_BUTTON, "button", "Button1(&P)", 0, 0, 19, 50, 14, 0x40010001, 0},
};

// The check box sits on the top edge of the lower group box, both at y 51, where the blank caption
// interrupts the frame. Row order is also the tab order, so moving a row changes keyboard
// navigation.
constexpr DialogControl kSettingsControls[] = {
    {IDC_WAIT_MINUTES, "edit", "", 0, 39, 19, 40, 14, 0x50810086, 0},
    {IDC_STATIC, "button", "                                  ", 0, 8, 51, 103, 40, 0x50000007, 0},
    {IDC_USE_WAV, "button", " WAV を指定する(&W)", 0, 17, 51, 73, 10, 0x50010003, 0},
    {IDC_BROWSE, "button", "参照(&R)", 0, 35, 68, 50, 14, 0x50010000, 0},
    {IDOK, "button", "OK", 0, 118, 10, 50, 14, 0x50010001, 0},
    {IDC_STATIC, "button", "待ち時間", 0, 8, 5, 103, 35, 0x50000007, 0},
    {IDC_STATIC, "static", "分", 0, 84, 23, 8, 8, 0x50020000, 0},
    {IDC_STATIC, "static", "", IDR_MAINFRAME, 134, 62, 18, 20, 0x50000003, 0},
};

}  // namespace

// clang-format off
const DialogTemplate kVersionDialog{IDD_VERSION, false, 0x80C800C0, 0, 0, 0, 167, 143,
                                    "Version Info Pom.exe", kGothic9, kVersionControls};

// The creature's client area is one face, 57 x 57 pixels, whatever its dialog units come to.
const DialogTemplate kCreatureDialog{IDD_CREATURE, true, 0x90000040, WS_EX_APPWINDOW, 0, 0, 33, 38,
                                     "", kGothic9, kCreatureControls, 57, 57};

// The extern declaration in resources.h gives this constant external linkage; without it the name
// would be local here and the resource set could not refer to it.
const DialogTemplate kSettingsDialog{IDD_SETTINGS, false, 0x80C800C0, 0, 0, 0, 177, 107,
                                     "設定", kGothic9, kSettingsControls};
// clang-format on

}  // namespace pom::res
