// Commands that other programs of the desktop give the running program over the session bus (a
// launcher's actions beside its icon): one method each, without arguments, which posts WM_COMMAND
// with its identifier to the window, as a menu item does. The name is asked for without taking
// it from a copy that holds it: a second copy waits in the bus's queue and answers once the first
// has ended.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

namespace pom {

struct BusCommand {
  LPCSTR method;
  UINT id;
};

struct SessionBusService {
  HWND window = nullptr;
  CString name;           // the well-known bus name
  CString path;           // the object's path
  CString interfaceName;  // the interface of the methods
  std::vector<BusCommand> commands;
};

// Starts answering; FALSE when the backend has no session bus. The calls reach the window only
// while it holds the name, which may come later or never; nothing tells it.
BOOL AnswerOnSessionBus(HWND window, LPCSTR name, LPCSTR path, LPCSTR interfaceName, const BusCommand* commands,
                        int count);
// Stops answering for the window and gives the name back.
void StopAnsweringOnSessionBus(HWND window);

}  // namespace pom
