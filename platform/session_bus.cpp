/*
 * Packs a window's bus commands into one record for the backend; a missing argument or backend
 * ends in FALSE, or in nothing to stop.
 */
#include "platform/session_bus.h"

#include "platform/backend.h"

namespace pom {

BOOL AnswerOnSessionBus(HWND window, LPCSTR name, LPCSTR path, LPCSTR interfaceName, const BusCommand* commands,
                        int count) {
  if (!window || !name || !path || !interfaceName || !commands || count <= 0 || !HasBackend()) return FALSE;
  SessionBusService service;
  service.window = window;
  service.name = name;
  service.path = path;
  service.interfaceName = interfaceName;
  // Copies the entries but not the method names, which stay pointers to the caller's strings.
  service.commands.assign(commands, commands + count);
  return TheBackend().AnswerOnSessionBus(service) ? TRUE : FALSE;
}

void StopAnsweringOnSessionBus(HWND window) {
  if (window && HasBackend()) TheBackend().StopAnsweringOnSessionBus(window);
}

}  // namespace pom
