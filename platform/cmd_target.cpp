#include "platform/cmd_target.h"

// The root of every message table: it handles nothing, so dispatch stops there.
const ::pom::MessageMap* CCmdTarget::GetThisMessageMap() {
  static const ::pom::MessageEntry entries[] = {{0, 0, 0, nullptr}};
  static const ::pom::MessageMap map = {nullptr, entries};
  return &map;
}
