#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEventLoop>
#include <QFontMetrics>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>

#include "platform/dialog_units.h"
#include "platform/dispatch.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/qt/qt_lean_window.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_timer.h"
#include "platform/qt/qt_tray.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/qt_wait.h"

namespace pom::qt {

namespace {

const QEvent::Type kDispatchPosted = static_cast<QEvent::Type>(QEvent::registerEventType());


}  // namespace

void SkipTaskbar(QWidget* widget) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* c = x11->connection();
  auto atom = [c](const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    free(reply);
    return a;
  };
  const xcb_atom_t skip = atom("_NET_WM_STATE_SKIP_TASKBAR");
  xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(widget->winId()), atom("_NET_WM_STATE"),
                      XCB_ATOM_ATOM, 32, 1, &skip);
}

void PlaceOver(QWidget* widget, HWND owner) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QRect around = screen;
  if (IsLiveWindow(owner) && owner->visible) {
    around = QRect(owner->rect.left, owner->rect.top, owner->rect.right - owner->rect.left,
                   owner->rect.bottom - owner->rect.top);
  }
  const QSize size = widget->sizeHint().expandedTo(widget->size());
  int x = around.center().x() - size.width() / 2;
  int y = around.center().y() - size.height() / 2;
  x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
  y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
  widget->move(x, y);
  SkipTaskbar(widget);
  if (Peer* peer = PeerOf(owner)) {
    widget->winId();
    widget->windowHandle()->setTransientParent(peer->TransientParent());
  }
}

QtBackend::QtBackend() : m_tray(new QtTray()) {
  // The dialog manager needs to know which control has the focus, for Enter.
  connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
    if (!now) return;
    const QVariant w = now->property("pomWindow");
    if (w.isValid()) input::FocusChanged(static_cast<HWND>(w.value<void*>()));
  });
}

QtBackend::~QtBackend() {
  for (WindowTimer* timer : m_timers) delete timer;
  delete m_tray;
}

BaseUnits QtBackend::DialogBaseUnits(const DialogFont& font) {
  const QFontMetrics fm(FontOf(font));
  const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return BaseUnits{AverageCharWidth(letters), fm.height()};
}

bool QtBackend::CreatePeer(HWND top) {
  Peer* owner = PeerOf(top->owner);
  QWindow* transient = owner ? owner->TransientParent() : nullptr;
  if (LeanWindow::Suits(top)) {
    if (LeanWindow::Create(top)) return true;
  }
  new PeerWindow(top, transient);
  return true;
}

void QtBackend::DestroyPeer(HWND top) {
  Peer* peer = PeerOf(top);
  if (!peer) return;
  delete peer;
}

void QtBackend::SyncGeometry(HWND w) {
  if (Peer* peer = PeerOf(w)) peer->SyncGeometry(w);
}

void QtBackend::SyncVisible(HWND w) {
  if (Peer* peer = PeerOf(w)) peer->SyncVisible(w);
}

void QtBackend::SyncEnabled(HWND w) {
  if (Peer* peer = PeerOf(w)) peer->SyncEnabled(w);
}

void QtBackend::SyncText(HWND w) {
  if (Peer* peer = PeerOf(w)) peer->SyncText(w);
}

void QtBackend::SyncCheck(HWND w) {
  if (Peer* peer = PeerOf(w)) peer->SyncCheck(w);
}

void QtBackend::SyncRegion(HWND top) {
  if (Peer* peer = PeerOf(top)) peer->SyncRegion();
}

void QtBackend::SyncFocus(HWND control) {
  if (Peer* peer = PeerOf(control)) peer->SyncFocus(control);
}

void QtBackend::SelectAllText(HWND edit) {
  if (Peer* peer = PeerOf(edit)) peer->SelectAllText(edit);
}

void QtBackend::Raise(HWND top) {
  if (Peer* peer = PeerOf(top)) peer->Raise();
}

void QtBackend::Activate(HWND top) {
  if (Peer* peer = PeerOf(top)) peer->Activate();
}

bool QtBackend::IsIconic(HWND top) {
  Peer* peer = PeerOf(top);
  return peer && peer->IsIconic();
}

void QtBackend::DrawIcon(HWND w, int x, int y, HICON icon) {
  Peer* peer = PeerOf(w);
  if (!peer || !peer->Painter() || !icon) return;
  peer->Painter()->drawPixmap(x, y, PixmapOf(icon->image));
}

POINT QtBackend::CursorPos() {
  // The direct connection answers without the toolkit's event thread in between.
  if (LeanDisplay* display = LeanDisplay::Existing()) return display->QueryPointer();
  const QPoint p = QCursor::pos();
  return POINT{p.x(), p.y()};
}

RECT QtBackend::ScreenRect() {
  const QRect g = QGuiApplication::primaryScreen()->geometry();
  return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtBackend::StartTimer(HWND w, UINT_PTR id, UINT milliseconds) {
  StopTimer(w, id);
  auto* timer = new WindowTimer(w, id, milliseconds);
  if (!timer->Valid()) {
    delete timer;
    return;
  }
  m_timers.push_back(timer);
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

std::int64_t QtBackend::NowMilliseconds() { return QDateTime::currentMSecsSinceEpoch(); }

void QtBackend::WakeQueue() { QCoreApplication::postEvent(this, new QEvent(kDispatchPosted)); }

void QtBackend::RunModalLoop(ModalLoop& loop) {
  if (loop.ended || OwnWait::Run(loop.ended)) return;
  QEventLoop events;
  loop.token = &events;
  if (!loop.ended) events.exec();
  loop.token = nullptr;
}

void QtBackend::ExitModalLoop(ModalLoop& loop) {
  if (loop.token) static_cast<QEventLoop*>(loop.token)->exit(0);
}

BOOL QtBackend::NotifyIcon(DWORD message, const NOTIFYICONDATA& data) { return m_tray->Notify(message, data); }

bool QtBackend::event(QEvent* e) {
  if (e->type() == kDispatchPosted) {
    DispatchOnePosted();
    return true;
  }
  return QObject::event(e);
}

}  // namespace pom::qt
