// The program's entry on a real display: checks that there is an X display to talk to, sets up
// Qt for exact pixel positions on X11, the dialog font and the media output, then runs the
// application object.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/qt/qt_backend.h"
#include "platform/display_scale.h"
#include "platform/qt/qt_entry.h"
#include "platform/win_app.h"

namespace pom::qt {

namespace {

// The dialog font's name is not known to fontconfig; these Japanese Gothic faces stand in.
void SubstituteDialogFont() {
  const QStringList gothic{QStringLiteral("IPAPGothic"),       QStringLiteral("IPA Pゴシック"),
                           QStringLiteral("IPAGothic"),        QStringLiteral("Noto Sans CJK JP"),
                           QStringLiteral("VL PGothic"),       QStringLiteral("TakaoPGothic"),
                           QStringLiteral("Droid Sans Fallback"), QStringLiteral("Sans Serif")};
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
  QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothic);
}

// The desktop's font resolution, from the X resources on the root window.
int XftDpi() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  int dpi = 0;
  if (!xcb_connection_has_error(c)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384), nullptr);
    if (reply) {
      const std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
      dpi = XftDpiFromResources(text.c_str());
      free(reply);
    }
  }
  xcb_disconnect(c);
  return dpi;
}

}  // namespace

bool PrepareEnvironment() {
  // The toy positions itself and reads the pointer, which only X11 allows; on a Wayland session
  // it runs through XWayland unless the user chose a platform.
  if (!std::getenv("QT_QPA_PLATFORM")) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
      std::fputs("pom: an X display is needed (DISPLAY is not set).\n", stderr);
      return false;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  // The plain event dispatcher wakes for the tick with less work than the GLib one.
  if (!std::getenv("QT_NO_GLIB")) setenv("QT_NO_GLIB", "1", 1);
  // One whole-number factor scales everything alike, chosen here rather than by the toolkit per
  // screen, so that the creature's pixels stay whole.
  const int scale = ChooseDisplayScale(std::getenv("POM_SCALE"), std::getenv("QT_SCALE_FACTOR"), XftDpi());
  SetDisplayScale(scale);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
  return true;
}

int Run(int argc, char** argv, const MediaSetup& media) {
  QApplication app(argc, argv);
  // Hidden and closed windows never end the program: only the application object does.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  SubstituteDialogFont();
  QFont uiFont(QStringLiteral("ＭＳ Ｐゴシック"));
  uiFont.setPixelSize(12);
  QApplication::setFont(uiFont);

  QtBackend backend;
  SetBackend(&backend);
  if (media.install) media.install();
  const int code = AfxWinMain(argv[0]);
  if (media.uninstall) media.uninstall();
  SetBackend(nullptr);
  return code;
}

}  // namespace pom::qt
