// What the Qt backend asks of a top-level window's realisation, whichever way it is drawn.
#pragma once

#include "platform/window_core.h"

class QPainter;
class QWindow;

namespace pom::qt {

class QtPeer {
 public:
  virtual ~QtPeer() = default;
  virtual void SyncGeometry(HWND w) = 0;
  virtual void SyncVisible(HWND w) = 0;
  virtual void SyncEnabled(HWND w) = 0;
  virtual void SyncText(HWND w) = 0;
  virtual void SyncCheck(HWND w) = 0;
  virtual void SyncRegion() = 0;
  virtual void SyncFocus(HWND control) = 0;
  virtual void SelectAllText(HWND) {}
  // A tick of one of the window's timers is about to be handled.
  virtual void TickStarts() {}
  virtual void Raise() = 0;
  virtual void Activate() = 0;
  virtual bool HasKeyboard() = 0;
  virtual bool IsIconic() = 0;
  // Only while the window handles WM_PAINT; null when it paints without a painter.
  virtual QPainter* Painter() const = 0;
  // The window that boxes and dialogs it owns name as their transient parent.
  virtual QWindow* TransientParent() = 0;
};

// The peer of a window's top-level window.
QtPeer* PeerOf(HWND w);

}  // namespace pom::qt
