// What one wake-up per 10 ms costs on this machine without the creature, for figure 2:
//   tick_floor sleep   a bare loop of absolute 10 ms sleeps: the kernel's (and the VM's) share
//   tick_floor qt      a QApplication on X11 with one 10 ms precise timer and an empty handler,
//                      set up as the program sets Qt up: the toolkit's event loop alone
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QObject>
#include <QTimerEvent>

namespace {

class EmptyTick : public QObject {
 protected:
  void timerEvent(QTimerEvent*) override {}
};

[[noreturn]] void SleepLoop() {
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += 10'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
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
  std::fputs("usage: tick_floor sleep|qt\n", stderr);
  return 2;
}
