#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QIcon>
#include <QScreen>
#include <QWindow>

#include "platform/constants.h"
#include "platform/dialog_units.h"
#include "platform/dispatch.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/qt/qt_peer_window.h"
#include "platform/qt/qt_session_bus.h"
#include "platform/qt/qt_status_icon.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_wait.h"
#include "platform/qt/qt_window_timer.h"
#include "platform/qt/qt_x_loop.h"
#include "platform/qt/qt_x_peer.h"
#include "platform/qt/wall_clock.h"
#include "platform/x/x_display.h"

namespace pom::qt {

namespace {

const QEvent::Type kDispatchPosted = static_cast<QEvent::Type>(QEvent::registerEventType());

// Which top-level windows are drawn straight on X rather than as Qt widgets: frameless ones with
// image controls only (hidden buttons do not show anyway), that is the creature. It moves every
// 10 ms, and a toolkit window pays for each move in what the server sends back; on the program's
// own connection a tick is one pointer query and one configure request. Everything with a caption
// or a visible control needs the toolkit's widgets, and so does the creature when the direct
// connection is not to be had (another platform, a screen format it does not draw).
bool DrawnStraightOnX(HWND top) {
  if (top->style & WS_CAPTION) return false;
  for (HWND c : top->children) {
    const bool image = c->kind == ControlKind::StaticBitmap || c->kind == ControlKind::StaticIcon;
    if (!image && c->visible) return false;
  }
  return true;
}

}  // namespace

void PlaceOver(QWidget* widget, HWND owner) {
  const QSize size = widget->sizeHint().expandedTo(widget->size());
  const POINT at = PlaceOverOwner(owner, TheBackend().ScreenRect(), size.width(), size.height());
  widget->move(at.x, at.y);
  SkipTaskbar(widget);
  if (QtPeer* peer = PeerOf(owner)) {
    widget->winId();
    widget->windowHandle()->setTransientParent(peer->TransientParent());
  }
}

QtBackend::QtBackend() : m_statusIcon(new QtStatusIcon()), m_sessionBus(new QtSessionBus()) {
  // The creature is drawn straight on X only when the toolkit is on X too, so that everything
  // shares one screen.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) x::XDisplay::RunIn(&QtXLoop::Instance());
  // The dialog manager needs to know which control has the focus, for Enter.
  connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
    if (!now) return;
    const QVariant w = now->property("pomWindow");
    if (w.isValid()) input::FocusChanged(static_cast<HWND>(w.value<void*>()));
  });
}

QtBackend::~QtBackend() {
  for (QtWindowTimer* timer : m_timers) delete timer;
  delete m_sessionBus;
  delete m_statusIcon;
}

BaseUnits QtBackend::DialogBaseUnits(const DialogFont& font) {
  const QFontMetrics fm(FontOf(font));
  const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return BaseUnits{AverageCharWidth(letters), fm.height()};
}

bool QtBackend::CreatePeer(HWND top) {
  // Every toolkit window (dialogs, boxes, the file dialog) shows the program's icon in its title
  // bar and taskbar entry; the resources are handed over before the first window.
  if (QApplication::windowIcon().isNull() && !ProgramResources().icons.empty()) {
    QApplication::setWindowIcon(QIcon(PixmapOf(&ProgramResources().icons[0])));
  }
  QtPeer* owner = PeerOf(top->owner);
  QWindow* transient = owner ? owner->TransientParent() : nullptr;
  if (DrawnStraightOnX(top) && QtXPeer::Create(top)) return true;
  new QtPeerWindow(top, transient);
  return true;
}

void QtBackend::DestroyPeer(HWND top) {
  QtPeer* peer = PeerOf(top);
  if (!peer) return;
  delete peer;
}

void QtBackend::SyncGeometry(HWND w) {
  if (QtPeer* peer = PeerOf(w)) peer->SyncGeometry(w);
}

void QtBackend::SyncVisible(HWND w) {
  if (QtPeer* peer = PeerOf(w)) peer->SyncVisible(w);
  for (QtWindowTimer* timer : m_timers) {
    if (timer->Window() == w) timer->WindowShown(w->visible);
  }
}

void QtBackend::SyncEnabled(HWND w) {
  if (QtPeer* peer = PeerOf(w)) peer->SyncEnabled(w);
}

void QtBackend::SyncText(HWND w) {
  if (QtPeer* peer = PeerOf(w)) peer->SyncText(w);
}

void QtBackend::SyncCheck(HWND w) {
  if (QtPeer* peer = PeerOf(w)) peer->SyncCheck(w);
}

void QtBackend::SyncRegion(HWND top) {
  if (QtPeer* peer = PeerOf(top)) peer->SyncRegion();
}

void QtBackend::SyncFocus(HWND control) {
  if (QtPeer* peer = PeerOf(control)) peer->SyncFocus(control);
}

void QtBackend::SelectAllText(HWND edit) {
  if (QtPeer* peer = PeerOf(edit)) peer->SelectAllText(edit);
}

void QtBackend::Raise(HWND top) {
  if (QtPeer* peer = PeerOf(top)) peer->Raise();
}

void QtBackend::Activate(HWND top) {
  if (QtPeer* peer = PeerOf(top)) peer->Activate();
}

bool QtBackend::HasKeyboard(HWND top) {
  QtPeer* peer = PeerOf(top);
  return peer && peer->HasKeyboard();
}

bool QtBackend::IsIconic(HWND top) {
  QtPeer* peer = PeerOf(top);
  return peer && peer->IsIconic();
}

void QtBackend::DrawIcon(HWND w, int x, int y, HICON icon) {
  QtPeer* peer = PeerOf(w);
  if (!peer || !peer->Painter() || !icon) return;
  peer->Painter()->drawPixmap(x, y, PixmapOf(icon->image));
}

POINT QtBackend::CursorPos() {
  // The direct connection answers without the toolkit's event thread in between.
  if (x::XDisplay* display = x::XDisplay::Existing()) return display->QueryPointer();
  const QPoint p = QCursor::pos();
  return POINT{p.x(), p.y()};
}

POINT QtBackend::CursorPosNow() {
  if (x::XDisplay* display = x::XDisplay::Existing()) return display->QueryPointer(true);
  return CursorPos();
}

RECT QtBackend::ScreenRect() { return MonitorRects().front(); }

std::vector<RECT> QtBackend::MonitorRects() {
  // The program's own connection hears of the monitors as they change; the toolkit's view is used
  // only where there is none.
  if (x::XDisplay* display = x::XDisplay::Get()) return display->Monitors();
  std::vector<RECT> out;
  auto rect = [](const QScreen* s) {
    const QRect g = s->geometry();
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  };
  out.push_back(rect(QGuiApplication::primaryScreen()));
  for (const QScreen* s : QGuiApplication::screens()) {
    if (s != QGuiApplication::primaryScreen()) out.push_back(rect(s));
  }
  return out;
}

void QtBackend::StartTimer(HWND w, UINT_PTR id, UINT milliseconds) {
  StopTimer(w, id);
  m_timers.push_back(new QtWindowTimer(w, id, milliseconds));
  if (!w->visible) m_timers.back()->WindowShown(false);
}

void QtBackend::StopTimer(HWND w, UINT_PTR id) {
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if ((*it)->Window() == w && (*it)->Id() == id) {
      (*it)->Retire();
      m_timers.erase(it);
      return;
    }
  }
}

void QtBackend::DeliverLateTicks() {
  // A copy: a tick may start or stop timers.
  const std::vector<QtWindowTimer*> timers = m_timers;
  for (QtWindowTimer* timer : timers) timer->DeliverLate();
}

std::int64_t QtBackend::NowMilliseconds() {
  // Whole milliseconds drop the fraction, also before 1970.
  const std::int64_t ns = wall_clock::Read();
  return ns / 1000000 - (ns % 1000000 < 0 ? 1 : 0);
}

void QtBackend::WakeQueue() { QCoreApplication::postEvent(this, new QEvent(kDispatchPosted)); }

void QtBackend::RunModalLoop(ModalLoop& loop) {
  if (loop.ended || QtWait::Run(loop.ended)) return;
  QEventLoop events;
  loop.token = &events;
  if (!loop.ended) events.exec();
  loop.token = nullptr;
}

void QtBackend::ExitModalLoop(ModalLoop& loop) {
  if (loop.token) static_cast<QEventLoop*>(loop.token)->exit(0);
}

bool QtBackend::ShowTrayIcon(const NOTIFYICONDATA& add) { return m_statusIcon->Show(add); }
void QtBackend::UpdateTrayIcon(const NOTIFYICONDATA& modify) { m_statusIcon->Update(modify); }
void QtBackend::HideTrayIcon(const NOTIFYICONDATA&) { m_statusIcon->Hide(); }
bool QtBackend::AnswerOnSessionBus(const SessionBusService& service) { return m_sessionBus->Answer(service); }
void QtBackend::StopAnsweringOnSessionBus(HWND window) { m_sessionBus->Stop(window); }

bool QtBackend::event(QEvent* e) {
  if (e->type() == kDispatchPosted) {
    DispatchOnePosted();
    return true;
  }
  return QObject::event(e);
}

}  // namespace pom::qt
