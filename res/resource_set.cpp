// The program's resource section: every template, menu and image by its number.
#include "res/resource.h"
#include "res/resources.h"

namespace pom::res {

extern const unsigned char kFaceBlackBmp[1942];
extern const unsigned char kFaceRedBmp[1942];
extern const unsigned char kFaceBlueBmp[1942];
extern const unsigned char kFaceGreenBmp[1942];
extern const unsigned char kFaceTealBmp[1942];
extern const unsigned char kFaceOliveBmp[1942];
extern const unsigned char kFacePurpleBmp[1942];
extern const unsigned char kMainIcon[3262];

namespace {

const DialogTemplate* const kDialogs[] = {&kVersionDialog, &kCreatureDialog, &kSettingsDialog};
const MenuTemplate* const kMenus[] = {&kPopupMenu};

const ImageResource kBitmaps[] = {
    {IDB_FACE_BLACK, kFaceBlackBmp},   {IDB_FACE_RED, kFaceRedBmp},   {IDB_FACE_BLUE, kFaceBlueBmp},
    {IDB_FACE_GREEN, kFaceGreenBmp},   {IDB_FACE_TEAL, kFaceTealBmp}, {IDB_FACE_OLIVE, kFaceOliveBmp},
    {IDB_FACE_PURPLE, kFacePurpleBmp},
};

const ImageResource kIcons[] = {{IDR_MAINFRAME, kMainIcon}};

const ResourceSet kResourceSet{kDialogs, kMenus, kBitmaps, kIcons, &kVersionBlock};

// Handed over as the program starts, before its entry runs: every program and test that links
// the resources gets them, as an executable gets its resource section.
[[maybe_unused]] const bool kHandedOver = (SetProgramResources(kResourceSet), true);

}  // namespace

}  // namespace pom::res
