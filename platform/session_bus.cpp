/*
 * Turns a caller's plain arguments into one service record for the backend, refusing incomplete
 * ones first.
 */
#include "platform/session_bus.h"

#include "platform/backend.h"

BOOL AnswerOnSessionBus(HWND window, LPCSTR name, LPCSTR path, LPCSTR interfaceName, const BUSCOMMAND* commands,
                        int count) {
  if (!window || !name || !path || !interfaceName || !commands || count <= 0 || !pom::HasBackend()) return FALSE;
  pom::SessionBusService service;
  service.window = window;
  service.name = name;
  service.path = path;
  service.interfaceName = interfaceName;
  // Copies the entries but not the method names: their pointers still lead to the caller's
  // strings.
  service.commands.assign(commands, commands + count);
  return pom::TheBackend().AnswerOnSessionBus(service) ? TRUE : FALSE;
}

void StopAnsweringOnSessionBus(HWND window) {
  if (window && pom::HasBackend()) pom::TheBackend().StopAnsweringOnSessionBus(window);
}
