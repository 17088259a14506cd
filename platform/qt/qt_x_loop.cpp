/*
 * Keeps each descriptor on two paths at once: QtWait's poll, and a socket notifier that hands the
 * handler to QtWait::Serve as not direct, which is how ServedDirectly tells them apart. Watch and
 * Unwatch change both together. Calls before sleep hang on aboutToBlock, which QtWait::Run emits
 * itself before it blocks.
 */
#include "platform/qt/qt_x_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/qt/qt_wait.h"

namespace pom::qt {

QtXLoop& QtXLoop::Instance() {
  static QtXLoop* loop = new QtXLoop;
  return *loop;
}

void QtXLoop::Watch(int fd, Ready ready, void* context, bool first) {
  QtWait::Watch(fd, ready, context, first);
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this, fd, ready, context] {
    // A loop nested in the handler may serve the same descriptor again; erasing by iterator drops
    // one entry, so Unwatch still sees the outer run.
    const auto serving = m_serving.insert(fd);
    QtWait::Serve(false, ready, context);
    m_serving.erase(serving);
  });
  m_notifiers[fd] = std::move(notifier);
}

void QtXLoop::Unwatch(int fd) {
  QtWait::Unwatch(fd);
  auto it = m_notifiers.find(fd);
  if (it == m_notifiers.end()) return;
  std::unique_ptr<QSocketNotifier> notifier = std::move(it->second);
  m_notifiers.erase(it);
  notifier->setEnabled(false);
  // Later when its own handler runs now.
  if (m_serving.contains(fd)) notifier.release()->deleteLater();
}

void QtXLoop::BeforeSleep(Ready call, void* context) {
  // Overwriting the stored connection would not disconnect it, and the former call would run too.
  StopBeforeSleep(context);
  m_sleeps[context] = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                       [call, context] { call(context); });
}

void QtXLoop::StopBeforeSleep(void* context) {
  auto it = m_sleeps.find(context);
  if (it == m_sleeps.end()) return;
  QObject::disconnect(it->second);
  m_sleeps.erase(it);
}

bool QtXLoop::ServedDirectly() const { return QtWait::Direct(); }

void QtXLoop::EndLoops(int status) { QCoreApplication::exit(status); }

}  // namespace pom::qt
