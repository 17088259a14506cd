// The program's entry on a real display: checks that there is an X display to talk to, sets up
// Qt for exact pixel positions on X11, the dialog font and the media output, then runs the
// application object. Once the program has said that the X server went away, the toolkit's own
// messages are left out.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/display_scale.h"
#include "platform/qt/qt_entry.h"
#include "platform/qt/qt_scale.h"
#include "platform/qt/wayland_session.h"
#include "platform/x/x_display.h"
#include "platform/x/x_reply.h"
#include "platform/report.h"
#include "platform/win_app.h"

namespace pom::qt {

namespace {

// fontconfig's best match for Japanese text, if that font covers Japanese at all.
QString BestJapaneseFamily() {
  QString family;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
  if (!pattern) return family;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcLangSet* langs = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual &&
        FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
      family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family;
}

// The dialog font's name is not known to fontconfig; Japanese Gothic faces stand in, the first
// one installed wins, then whatever Japanese font fontconfig prefers, then a pan-CJK face.
void SubstituteDialogFont() {
  QStringList gothic{QStringLiteral("IPAPGothic"),  QStringLiteral("IPA Pゴシック"),
                     QStringLiteral("VL PGothic"),  QStringLiteral("TakaoPGothic"),
                     QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"),
                     QStringLiteral("IPAGothic")};
  const QString best = BestJapaneseFamily();
  if (!best.isEmpty()) gothic.append(best);
  gothic.append({QStringLiteral("Droid Sans Fallback"), QStringLiteral("Sans Serif")});
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
  QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothic);
}

// The desktop's font resolution, from the X resources on the root window.
int XftDpi(xcb_connection_t* c) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto reply = x::Take(xcb_get_property_reply(
      c, xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384), nullptr));
  if (!reply) return 0;
  const std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  return XftDpiFromResources(text.c_str());
}

// The toolkit asks its own X connection for every crossing of the pointer between the root
// window and another program's window, and then drops them (its windows' input comes by the
// input extension): with another window moving under a resting pointer that is dozens of
// wake-ups a second. The root's other events (its properties, the notification area's manager)
// stay asked for.
void QuietRootCrossings() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    const xcb_window_t root = it.data->root;
    auto reply = x::Take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    if (!reply) continue;
    const uint32_t mask = reply->your_event_mask & ~uint32_t{XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW};
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  }
  xcb_flush(c);
}

QtMessageHandler g_toolkitMessages = nullptr;

// Once the program has said that the X server went away, the toolkit's own words on it (it may
// notice too, in whatever loop runs while the program winds down) would only say it again.
void ToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (x::XDisplay::Lost()) return;
  // The toolkit noticed first that the X server went away: said once, as when the program notices,
  // and the program's own connection then stays quiet about it. After the Xlib connection's line,
  // Xlib's own handler would say it again and end the process with status 1: ended alike here.
  if (text.startsWith(QLatin1String("The X11 connection broke"))) {
    Report("the connection to the X server was lost");
    x::XDisplay::GoneByNow();
    if (text.startsWith(QLatin1String("The X11 connection broke: "))) {
      std::fflush(stderr);
      std::exit(1);
    }
    return;
  }
  if (g_toolkitMessages) {
    g_toolkitMessages(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
}

}  // namespace

bool PrepareEnvironment() {
  // The creature's window is drawn on the program's own X connection and placed on the X screen,
  // so the toolkit's windows (menu, dialogs) must be on that screen too: a Wayland platform would
  // show the creature as a still, square window of the toolkit's instead.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && !std::string_view(platform).starts_with("xcb")) {
    Report("QT_QPA_PLATFORM=%s is not used: the creature runs on X11 (XWayland on Wayland).", platform);
  }
  if (!platform || !std::string_view(platform).starts_with("xcb")) setenv("QT_QPA_PLATFORM", "xcb", 1);
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    // A Wayland compositor runs for this user: its socket is named, or one is in the runtime folder.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::vector<std::string> sockets = WaylandSockets(wayland, std::getenv("XDG_RUNTIME_DIR"));
    const bool session = (wayland && *wayland) || !sockets.empty();
    Report("%s", NoDisplayText(session, XWaylandDisplays(sockets)).c_str());
    return false;
  }
  // Qt's own attempt would abort the process.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    Report("cannot open the X display \"%s\".", display);
    xcb_disconnect(c);
    return false;
  }
  const int dpi = XftDpi(c);
  xcb_disconnect(c);
  // The plain event dispatcher wakes for the tick with less work than the GLib one. The toolkit
  // takes an empty value as unset, and so does this.
  if (const char* noGlib = std::getenv("QT_NO_GLIB"); !noGlib || !*noGlib) setenv("QT_NO_GLIB", "1", 1);
  // One whole-number factor scales everything alike, chosen here rather than by the toolkit per
  // screen, so that the creature's pixels stay whole.
  const int scale = ChooseDisplayScale(std::getenv("POM_SCALE"), std::getenv("QT_SCALE_FACTOR"), dpi);
  SetDisplayScale(scale);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
  return true;
}

int Run(char** argv, const MediaSetup& media) {
  // A write to an X server that has gone away must fail and be noticed as a lost display, not
  // end the program by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // A save over the file-size limit must fail, and keep the old settings, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  g_toolkitMessages = qInstallMessageHandler(&ToolkitMessage);
  // The program reads no command line: the toolkit gets the program's name only, so that
  // options such as -reverse or -platform do nothing.
  int toolkitArgc = 1;
  QApplication app(toolkitArgc, argv);
  QuietRootCrossings();
  // Hidden and closed windows never end the program: only the application object does.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  SubstituteDialogFont();
  // Once the creature is up, at the loop's first turn: neither is needed to show it.
  QTranslator toolkitTexts;
  QTimer::singleShot(0, [&toolkitTexts] {
    // The toolkit's own texts (the file dialog's) are Japanese like the program's, whatever the
    // locale.
    if (toolkitTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QApplication::installTranslator(&toolkitTexts);
    }
    // The menu and dialogs still work without one, but their Japanese texts show as boxes.
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) {
      Report("no Japanese font is installed; Japanese texts cannot show (install fonts-ipafont-gothic).");
    }
  });
  QFont uiFont(QStringLiteral("ＭＳ Ｐゴシック"));
  uiFont.setPixelSize(12);
  QApplication::setFont(uiFont);

  QtBackend backend;
  SetBackend(&backend);
  if (media.install) media.install();
  const int code = AfxWinMain(argv[0]);
  if (media.uninstall) media.uninstall();
  SetBackend(nullptr);
  // The loops ended because the display went away, not because the user chose Exit.
  return x::XDisplay::GoneByNow() ? 1 : code;
}

}  // namespace pom::qt
