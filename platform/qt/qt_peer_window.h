// Top-level windows and their controls as Qt widgets.
// Provides:
// - windows at exact pixel positions (client geometry), frameless popups for windows without a
//   caption, shaping by region;
// - controls made from template records;
// - input handed to the portable input rules (Alt with a letter among it: no control takes it,
//   the toolkit's own mnemonics are dropped);
// - the window manager's placements told apart from echoes of our own moves (move_echoes).
// Leaves out: non-client painting (the window manager draws captions), owner-drawn controls.
#pragma once

#include <memory>

#include <QPainter>
#include <QWidget>

#include "platform/x/move_echoes.h"
#include "platform/qt/qt_peer.h"
#include "platform/window_core.h"

namespace pom::qt {

class QtOverCreature;

class QtPeerWindow : public QWidget, public QtPeer {
 public:
  QtPeerWindow(HWND core, QWindow* transientFor);
  ~QtPeerWindow() override;

  QWidget* ControlWidget(HWND control) const;
  void SyncGeometry(HWND w) override;
  void SyncVisible(HWND w) override;
  void SyncEnabled(HWND w) override;
  void SyncText(HWND w) override;
  void SyncCheck(HWND w) override;
  void SyncRegion() override;
  void SyncFocus(HWND control) override;
  void SelectAllText(HWND edit) override;
  void Raise() override;
  void Activate() override;
  bool HasKeyboard() override { return isActiveWindow(); }
  bool IsIconic() override { return isMinimized(); }
  QPainter* Painter() const override { return m_painter; }
  QWindow* TransientParent() override;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildControls();
  QWidget* MakeControl(HWND c);
  // Alt with a letter goes to the portable dialog rules, whichever control has the focus.
  bool TookMnemonic(QEvent* e);

  HWND m_core;
  x::MoveEchoes m_moves;
  QPainter* m_painter = nullptr;
  std::unique_ptr<QtOverCreature> m_overCreature;  // while shown
};

// An owned window has no taskbar entry of its own.
void SkipTaskbar(QWidget* widget);

}  // namespace pom::qt
