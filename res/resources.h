// The program's resources as data: templates, menu, images and version block.
#pragma once

#include "platform/resources.h"

namespace pom::res {

extern const DialogTemplate kVersionDialog;
extern const DialogTemplate kCreatureDialog;
extern const DialogTemplate kSettingsDialog;
extern const MenuTemplate kPopupMenu;
extern const VersionBlock kVersionBlock;

}  // namespace pom::res
