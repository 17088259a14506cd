// The platform layer's promises on the real backend, in this process on a private X server,
// bare and under icewm: the toolkit's own loops serve the scenarios, the user's Escape closes the
// toolkit's menu, box or file dialog, and the pointer is warped.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/qt/qt_peer.h"
#include "platform/window_core.h"
#include "tests/support/fake_input.h"
#include "tests/support/fresh_process.h"
#include "tests/support/promises.h"
#include "tests/support/real_backend.h"

namespace {

constexpr int kDeadlineMs = 8000;

// The innermost of the toolkit's own windows: the open menu, else a shown box or file dialog.
QWidget* Innermost() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && (qobject_cast<QMessageBox*>(w) || qobject_cast<QFileDialog*>(w))) return w;
  }
  return nullptr;
}

class RealWorld : public PromiseWorld {
 public:
  explicit RealWorld(XSession& session) : m_session(session) {}

  void Run(const std::function<void()>& body, const std::function<void()>& abort) override {
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, abort);
    deadline.start(kDeadlineMs);
    body();
  }
  void Dismiss(Nested what) override {
    QWidget* w = Innermost();
    if (!w) return;
    if (what == Nested::Menu) {
      w->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
    }
  }
  void RestPointer(POINT at) override {
    xcb_connection_t* c = m_session.Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(at.x), static_cast<int16_t>(at.y));
    // Warped once the server has answered a later request.
    pom::x::Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  void MovePointer(POINT at) override {
    FakeInput(m_session.Connection(), XCB_MOTION_NOTIFY, 0, at);
    xcb_flush(m_session.Connection());
  }
  bool Above(HWND a, HWND b) override {
    const xcb_window_t upper = a ? Id(a) : (Innermost() ? static_cast<xcb_window_t>(Innermost()->winId()) : 0);
    return upper && m_session.StackedAbove(upper, Id(b));
  }
  bool HasFocus(HWND w) override { return m_session.InputFocus() == Id(w); }
  void Later(int milliseconds, std::function<void()> f) override { QTimer::singleShot(milliseconds, std::move(f)); }

 private:
  // The X window of a top-level window: the one its owned windows name as their parent.
  static xcb_window_t Id(HWND w) {
    pom::qt::QtPeer* peer = pom::qt::PeerOf(w);
    QWindow* window = peer ? peer->TransientParent() : nullptr;
    return window ? static_cast<xcb_window_t>(window->winId()) : 0;
  }

  XSession& m_session;
};

class PromiseOnX : public ::testing::TestWithParam<std::tuple<bool, Promise>> {};

TEST_P(PromiseOnX, Holds) {
  if (RanInAFreshProcess()) return;
  const auto& [windowManager, promise] = GetParam();
  RealBackend real({.session = {.windowManager = windowManager}, .name = "promises", .withoutGlib = true});
  RealWorld world(real.Session());
  EXPECT_EQ(promise.check(world), "") << promise.name;
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Table, PromiseOnX,
                         ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(Promises())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "UnderIcewm_" : "BareServer_") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
