// The toolkit's side of the program's own X connections: their descriptors are served by the
// layer's wait and, in the loops the toolkit opens itself (menus, boxes, the file dialog), by
// socket notifiers kept beside; the call before a loop sleeps follows the toolkit's dispatcher.
// Provides: the one loop those connections run in. Leaves out: nothing they use.
#pragma once

#include <map>
#include <memory>
#include <set>

#include <QMetaObject>

#include "platform/x/x_event_loop.h"

class QSocketNotifier;

namespace pom::qt {

class QtXLoop final : public x::XEventLoop {
 public:
  // Made at the first call and kept to the end: the connections close at the program's exit.
  static QtXLoop& Instance();

  void Watch(int fd, Ready ready, void* context, bool first) override;
  void Unwatch(int fd) override;
  void BeforeSleep(Ready call, void* context) override;
  void StopBeforeSleep(void* context) override;
  bool ServedDirectly() const override;
  void EndLoops(int status) override;

 private:
  QtXLoop() = default;
  ~QtXLoop() = default;

  std::map<int, std::unique_ptr<QSocketNotifier>> m_notifiers;
  std::map<void*, QMetaObject::Connection> m_sleeps;
  std::multiset<int> m_serving;  // the descriptors whose notifiers' handlers run
};

}  // namespace pom::qt
