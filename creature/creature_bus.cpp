// The menu's way in for a desktop whose launcher offers the program's actions beside its icon:
// Show, Settings and Exit answered on the session bus, so that they reach the creature also where
// no notification area shows its icon while a countdown hides it. The desktop entry's actions
// call these names.
#include "creature/creature_dlg.h"
#include "platform/session_bus.h"

namespace {

constexpr pom::BusCommand kBusCommands[] = {{"Show", IDM_SHOW}, {"Settings", IDM_SETTINGS}, {"Exit", IDM_EXIT}};

}  // namespace

BOOL CCreatureDlg::AnswerBusCommands() {
  return pom::AnswerOnSessionBus(GetSafeHwnd(), kBusName, kBusPath, kBusInterface, kBusCommands,
                                 static_cast<int>(sizeof kBusCommands / sizeof kBusCommands[0]));
}
