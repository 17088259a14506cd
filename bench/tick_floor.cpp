// What a 10 ms tick costs on this machine without the creature:
//   tick_floor sleep   a bare loop of absolute 10 ms sleeps: the kernel's (and the VM's) share
//   tick_floor qt      a QApplication on X11 with one 10 ms precise timer and an empty handler,
//                      set up as the program sets Qt up: the toolkit's event loop alone
//   tick_floor window  the same QApplication showing one frameless 57x57 window with the role
//                      pom-floor: what the toolkit alone takes from spawn to a mapped window
//   tick_floor xcb     the sleep loop doing the creature's X requests per tick with libxcb and
//                      nothing else: raise, pointer query (a round trip), move; a 57x57 window
//                      swaying low on the screen, clear of the creature and the pointer
#include <time.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QObject>
#include <QTimerEvent>
#include <QWidget>

namespace {

class EmptyTick : public QObject {
 protected:
  void timerEvent(QTimerEvent*) override {}
};

void SleepUntilNext(timespec* next) {
  next->tv_nsec += 10'000'000;
  if (next->tv_nsec >= 1'000'000'000) {
    next->tv_nsec -= 1'000'000'000;
    ++next->tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}

[[noreturn]] void SleepLoop() {
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) SleepUntilNext(&next);
}

int XcbLoop() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fputs("tick_floor: no X display\n", stderr);
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const int restX = 200, restY = screen->height_in_pixels - 120;
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, restX, restY, 57, 57, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, w);
  xcb_flush(c);
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int t = 1;; ++t) {
    SleepUntilNext(&next);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) free(e);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!pointer) return 1;
    free(pointer);
    const int dx = static_cast<int>(30.0 * std::cos(2 * 3.1415926535 * t / 50));
    const uint32_t at[] = {static_cast<uint32_t>(restX + dx), static_cast<uint32_t>(restY)};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(c);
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
  if (argc == 2 && std::strcmp(argv[1], "xcb") == 0) return XcbLoop();
  std::fputs("usage: tick_floor sleep|qt|window|xcb\n", stderr);
  return 2;
}
