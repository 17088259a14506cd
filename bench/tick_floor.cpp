// What a 10 ms tick costs on this machine without the creature:
//   tick_floor sleep   a bare loop of absolute 10 ms sleeps: the kernel's (and the VM's) share
//   tick_floor qt      a QApplication on X11 with one 10 ms precise timer and an empty handler,
//                      set up as the program sets Qt up: the toolkit's event loop alone
//   tick_floor window  the same QApplication showing one frameless 57x57 window with the role
//                      pom-floor: what the toolkit alone takes from spawn to a mapped window
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QObject>
#include <QTimerEvent>
#include <QWidget>

#include "bench/sleep_until.h"

namespace {

class EmptyTick : public QObject {
 protected:
  void timerEvent(QTimerEvent*) override {}
};

[[noreturn]] void SleepLoop() {
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) SleepUntilNext(&next);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "sleep") == 0) SleepLoop();
  if (argc == 2 && std::strcmp(argv[1], "qt") == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    setenv("QT_NO_GLIB", "1", 1);
    QApplication app(argc, argv);
    EmptyTick tick;
    tick.startTimer(10, Qt::PreciseTimer);
    return app.exec();
  }
  if (argc == 2 && std::strcmp(argv[1], "window") == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    setenv("QT_NO_GLIB", "1", 1);
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setWindowRole(QStringLiteral("pom-floor"));
    window.resize(57, 57);
    window.show();
    return app.exec();
  }
  std::fputs("usage: tick_floor sleep|qt|window\n", stderr);
  return 2;
}
