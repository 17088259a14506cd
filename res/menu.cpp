// The popup menu: one top-level entry whose submenu is the menu the creature opens.
#include "platform/constants.h"
#include "res/resource.h"
#include "res/resources.h"

namespace pom::res {

namespace {

// clang-format off
constexpr MenuItemTemplate kPopupItems[] = {
    {IDM_VERSION, "バージョン(&V)", MF_STRING, {}},
    {0, nullptr, MF_SEPARATOR, {}},
    {IDM_SETTINGS, "設定(&S)", MF_STRING, {}},
    {IDM_STOP_SOUND, "音を止める(&W)", MF_STRING, {}},
    {IDM_SHOW, "Pom を表示する(&A)", MF_STRING, {}},
    {0, nullptr, MF_SEPARATOR, {}},
    {IDM_EXIT, "終了(&X)", MF_STRING, {}},
};
// clang-format on

constexpr MenuItemTemplate kTopItems[] = {
    {0, "POPUP", MF_POPUP, kPopupItems},
};

}  // namespace

const MenuTemplate kPopupMenu{IDR_POPUP, kTopItems};

}  // namespace pom::res
