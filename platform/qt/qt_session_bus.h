// The program's commands on the session bus over QtDBus.
// Provides:
// - an object at the service's path whose methods post their commands to the window (a virtual
//   object, so no meta-object compiler is needed);
// - the service's name asked for without replacing its holder, queued behind it;
// - the bus reached at the loop's next turn, as its connection would delay the first window: an
//   answer is therefore always promised.
// Leaves out: signals and properties; telling the window when the name comes or goes.
#pragma once

#include <memory>

#include <QObject>

#include "platform/session_bus.h"

namespace pom::qt {

class QtSessionBus {
 public:
  QtSessionBus();
  ~QtSessionBus();
  // Takes the place of any service answered so far.
  bool Answer(const SessionBusService& service);
  void Stop(HWND window);

 private:
  class Object;
  void Register();

  std::unique_ptr<QObject> m_context;  // ends a pending registration with the bus object
  std::unique_ptr<Object> m_object;    // registered on the bus, or waiting for the next turn
  bool m_registered = false;
};

}  // namespace pom::qt
