/*
 * Shows a core window and its child controls as Qt widgets, with the core window as the holder of
 * state. The constructor builds the widgets from that state, the Sync methods copy later changes
 * into them, and the event handlers pass the user's input the other way, to the functions in
 * input. Events meet the disabled check and the mnemonic test before the ordinary handlers: in
 * eventFilter for a control, in event for the window itself. A move is noted in m_moves before Qt
 * is asked for it, so that moveEvent can recognise its echo.
 */
#include "platform/qt/qt_peer_window.h"

#include <xcb/xcb.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegion>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include "platform/constants.h"
#include "platform/input.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_over_creature.h"
#include "platform/qt/qt_text.h"
#include "platform/x/x_atoms.h"

namespace pom::qt {

namespace {

bool IsInputEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
      return true;
    default:
      return false;
  }
}

// Alt with a letter or digit, without Ctrl or the logo key: the dialog manager's, never a
// control's.
char MnemonicKey(const QEvent* e) {
  if (e->type() != QEvent::KeyPress) return '\0';
  const auto* k = static_cast<const QKeyEvent*>(e);
  // Shift and the keypad flag are masked out first: Alt+Shift+S leaves just Alt and gives 'S',
  // while Ctrl+Alt+S leaves two flags and gives none.
  if ((k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::AltModifier) return '\0';
  if (k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z) return static_cast<char>('A' + (k->key() - Qt::Key_A));
  if (k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9) return static_cast<char>('0' + (k->key() - Qt::Key_0));
  return '\0';
}

// The toolkit's own mnemonic goes with every text: it would skip a disabled button and let the
// key reach the edit box, and the portable rules press the marked control instead.
void SetButtonText(QAbstractButton* b, const QString& text) {
  b->setText(text);
  // Must follow setText, which makes a shortcut from an ampersand in the text.
  b->setShortcut(QKeySequence());
}

QPoint Global(QMouseEvent* e) { return e->globalPosition().toPoint(); }

input::Button ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton:
      return input::Button::Right;
    case Qt::MiddleButton:
      return input::Button::Middle;
    default:
      return input::Button::Left;
  }
}

POINT ToPoint(QPoint p) { return POINT{p.x(), p.y()}; }

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

Qt::WindowFlags FlagsFor(HWND core) {
  if (!(core->style & WS_CAPTION)) return Qt::Window | Qt::FramelessWindowHint;
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

}  // namespace

void SkipTaskbar(QWidget* widget) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t skip = x::InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  // Appending keeps states already in the property. Window managers read it when the window maps,
  // and later changes have to go through a message to the root window, so this belongs before the
  // first show.
  xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(widget->winId()),
                      x::InternAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &skip);
}

QtPeer* PeerOf(HWND w) {
  if (!IsLiveWindow(w)) return nullptr;
  return TopLevelOf(w)->peer;
}

QtPeerWindow::QtPeerWindow(HWND core, QWindow* transientFor) : QWidget(nullptr, FlagsFor(core)), m_core(core) {
  core->peer = this;
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
  setFont(FontOf(core->font));
  setWindowTitle(ToQt(core->text));
  setWindowRole(QString::fromStdString(RoleOf(core)));
  const QRect r = ToQRect(core->rect);
  setFixedSize(r.size());
  // Noted before setGeometry, so the moveEvent it leads to is not reported as a placement by the
  // window manager.
  m_moves.Asked(ToPoint(r.topLeft()));
  setGeometry(r);
  BuildControls();
  if (transientFor) {
    // Creates the native window; until then windowHandle returns null.
    winId();
    windowHandle()->setTransientParent(transientFor);
    SkipTaskbar(this);
  }
}

QtPeerWindow::~QtPeerWindow() {
  // The core window may have gone first, so it is touched only while live. Its pointers are
  // cleared because Qt deletes the child widgets along with this one, and the Sync methods skip a
  // control whose widget is null.
  if (IsLiveWindow(m_core)) {
    for (HWND c : m_core->children) c->widget = nullptr;
    m_core->peer = nullptr;
  }
}

QWidget* QtPeerWindow::ControlWidget(HWND control) const { return control->widget; }

void QtPeerWindow::BuildControls() {
  for (HWND c : m_core->children) {
    QWidget* w = MakeControl(c);
    w->setProperty("pomWindow", QVariant::fromValue(static_cast<void*>(c)));
    w->installEventFilter(this);
    c->widget = w;
    w->setGeometry(ToQRect(c->rect));
    w->setEnabled(c->enabled);
    // Visible controls appear once the window itself is shown; an explicit setVisible(false) keeps
    // the others hidden then.
    w->setVisible(c->visible);
  }
}

QWidget* QtPeerWindow::MakeControl(HWND c) {
  const QString text = ToQtLines(c->text);
  const Qt::FocusPolicy focus = (c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
  switch (c->kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* b = new QPushButton(this);
      SetButtonText(b, text);
      b->setDefault(c->kind == ControlKind::DefPushButton);
      b->setAutoDefault(false);
      b->setFocusPolicy(focus);
      connect(b, &QPushButton::clicked, b, [c] { input::ControlClicked(c); });
      return b;
    }
    case ControlKind::CheckBox: {
      auto* b = new QCheckBox(this);
      SetButtonText(b, text);
      b->setAutoFillBackground(true);
      b->setFocusPolicy(focus);
      b->setChecked(c->checked);
      // setChecked does not emit clicked, so SyncCheck does not come back through here. The new
      // state is stored before ControlClicked, so code run from there already reads it.
      connect(b, &QCheckBox::clicked, b, [c](bool checked) {
        c->checked = checked;
        input::ControlClicked(c);
      });
      return b;
    }
    case ControlKind::GroupBox: {
      auto* g = new GroupFrame(this);
      g->SetTitle(text);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      return g;
    }
    case ControlKind::StaticText: {
      auto* s = new StaticText(this);
      s->SetText(text);
      s->setAttribute(Qt::WA_TransparentForMouseEvents);
      return s;
    }
    case ControlKind::StaticIcon:
    case ControlKind::StaticBitmap: {
      auto* l = new QLabel(this);
      l->setPixmap(PixmapOf(c->kind == ControlKind::StaticIcon ? FindIcon(c->imageId) : FindBitmap(c->imageId)));
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      return l;
    }
    case ControlKind::Edit: {
      auto* e = new QLineEdit(text, this);
      e->setAlignment((c->style & ES_RIGHT) ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      e->setFrame((c->style & WS_BORDER) != 0);
      e->setFocusPolicy(focus);
      // textEdited reports the user's typing but not setText, so text set by SyncText is not sent
      // back.
      connect(e, &QLineEdit::textEdited, e, [c](const QString& s) { input::TextEdited(c, FromQt(s)); });
      return e;
    }
    case ControlKind::Dialog:
      break;
  }
  return new QWidget(this);
}

void QtPeerWindow::SyncGeometry(HWND w) {
  if (w != m_core) {
    if (QWidget* c = ControlWidget(w)) c->setGeometry(ToQRect(w->rect));
    return;
  }
  const QRect r = ToQRect(m_core->rect);
  if (r.size() != size()) setFixedSize(r.size());
  // Standing at the right place is enough to skip the move only if no earlier request is still
  // awaited; otherwise the position is asked for again.
  if (r.topLeft() == geometry().topLeft() && !m_moves.Awaiting()) return;
  m_moves.Asked(ToPoint(r.topLeft()));
  setGeometry(r);
}

void QtPeerWindow::SyncVisible(HWND w) {
  if (w == m_core) {
    // Told before it maps, when a window manager reads its states.
    if (w->visible && !m_overCreature) m_overCreature = std::make_unique<QtOverCreature>(this);
    // QtOverCreature asks to be held on top only for a widget not yet visible, so it has to exist
    // before this line. It is dropped after hiding, and a repeated show keeps the one there is.
    setVisible(w->visible);
    if (!w->visible) m_overCreature.reset();
  } else if (QWidget* c = ControlWidget(w)) {
    c->setVisible(w->visible);
  }
}

void QtPeerWindow::SyncEnabled(HWND w) {
  // A disabled window keeps its look; the input filter turns its input away.
  if (w == m_core) return;
  if (QWidget* c = ControlWidget(w)) c->setEnabled(w->enabled);
}

void QtPeerWindow::SyncText(HWND w) {
  if (w == m_core) {
    setWindowTitle(ToQt(w->text));
    return;
  }
  QWidget* c = ControlWidget(w);
  if (!c) return;
  const QString text = ToQtLines(w->text);
  switch (w->kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
      SetButtonText(static_cast<QAbstractButton*>(c), text);
      break;
    case ControlKind::Edit: {
      auto* e = static_cast<QLineEdit*>(c);
      // setText moves the cursor to the end and clears the undo history, so text that already
      // matches is left alone.
      if (e->text() != text) e->setText(text);
      break;
    }
    case ControlKind::StaticText:
      static_cast<StaticText*>(c)->SetText(text);
      break;
    case ControlKind::GroupBox:
      static_cast<GroupFrame*>(c)->SetTitle(text);
      break;
    default:
      break;
  }
}

void QtPeerWindow::SyncCheck(HWND w) {
  if (w->kind != ControlKind::CheckBox) return;
  if (auto* b = static_cast<QCheckBox*>(ControlWidget(w))) b->setChecked(w->checked);
}

void QtPeerWindow::SyncRegion() {
  if (!m_core->hasRegion) {
    clearMask();
    return;
  }
  QRegion region;
  // x1 is exclusive: a span from 3 to 8 covers the five pixels 3 to 7 of its row.
  for (const Span& s : m_core->region) region += QRect(s.x0, s.y, s.x1 - s.x0, 1);
  setMask(region);
}

void QtPeerWindow::SyncFocus(HWND control) {
  if (QWidget* c = ControlWidget(control)) c->setFocus(Qt::OtherFocusReason);
}

void QtPeerWindow::SelectAllText(HWND edit) {
  if (edit->kind != ControlKind::Edit) return;
  if (auto* e = static_cast<QLineEdit*>(ControlWidget(edit))) e->selectAll();
}

void QtPeerWindow::Raise() {
  // Platforms without a stacking order complain at every raise.
  static const bool stacks = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                             QGuiApplication::platformName() != QLatin1String("minimal");
  if (stacks && isVisible()) raise();
}

void QtPeerWindow::Activate() {
  if (!isVisible()) return;
  raise();
  activateWindow();
}

QWindow* QtPeerWindow::TransientParent() {
  winId();
  return windowHandle();
}

void QtPeerWindow::mouseMoveEvent(QMouseEvent* e) { input::PointerMoved(m_core, ToPoint(Global(e))); }

void QtPeerWindow::mousePressEvent(QMouseEvent* e) {
  input::ButtonPressed(m_core, ButtonOf(e->button()), ToPoint(Global(e)));
}

// Without double-click messages a second press is a press like the first.
void QtPeerWindow::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void QtPeerWindow::mouseReleaseEvent(QMouseEvent* e) {
  input::ButtonReleased(m_core, ButtonOf(e->button()), ToPoint(Global(e)));
}

// Gets keys the focused control did not accept, as Qt passes those on to the parent.
void QtPeerWindow::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      input::KeyPressed(m_core, VK_RETURN);
      break;
    case Qt::Key_Escape:
      input::KeyPressed(m_core, VK_ESCAPE);
      break;
    default:
      QWidget::keyPressEvent(e);
  }
}

void QtPeerWindow::closeEvent(QCloseEvent* e) {
  // Ignoring the event stops Qt from hiding the window; what happens next is up to CloseRequested.
  e->ignore();
  input::CloseRequested(m_core);
}

void QtPeerWindow::moveEvent(QMoveEvent*) {
  if (m_moves.IsEcho(ToPoint(geometry().topLeft()))) return;
  // Not one of ours: the window manager put the window there.
  const QRect g = geometry();
  // QRect::right() is one less than the exclusive edge RECT needs: left 10 and width 100 give 110
  // here, where right() gives 109.
  input::WindowPlaced(m_core, RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
}

// A disabled window gets no pointer or key input; it looks the same all the while.
bool QtPeerWindow::event(QEvent* e) {
  if (IsInputEvent(e->type()) && IsLiveWindow(m_core) && !m_core->enabled) return true;
  if (TookMnemonic(e)) return true;
  return QWidget::event(e);
}

bool QtPeerWindow::eventFilter(QObject*, QEvent* e) {
  // Runs before the control sees the event, and returning true keeps it from the control. The
  // check in event() is not enough, because Qt delivers input to the control first.
  if (IsInputEvent(e->type()) && IsLiveWindow(m_core) && !m_core->enabled) return true;
  return TookMnemonic(e);
}

bool QtPeerWindow::TookMnemonic(QEvent* e) {
  const char key = MnemonicKey(e);
  // Outside a dialog the key goes on as usual. In a dialog it is consumed even if no control
  // answers to it.
  if (key == '\0' || !IsLiveWindow(m_core) || m_core->kind != ControlKind::Dialog) return false;
  input::MnemonicPressed(m_core, key);
  return true;
}

void QtPeerWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Painter() lends this painter out only while Painted runs, and it is cleared before p is
  // destroyed. Qt allows one active painter at a time on a widget, so drawing done meanwhile has
  // to use this one.
  m_painter = &p;
  input::Painted(m_core);
  m_painter = nullptr;
}

}  // namespace pom::qt
