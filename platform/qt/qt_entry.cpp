// The program's entry on a real display: checks that there is an X display to talk to, sets up
// Qt for exact pixel positions on X11, the dialog font and the media output, then runs the
// application object.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_backend.h"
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
  // Positions and sizes are screen pixels; the toolkit must not scale them behind our back.
  if (!std::getenv("QT_ENABLE_HIGHDPI_SCALING") && !std::getenv("QT_SCALE_FACTOR")) {
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  }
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
