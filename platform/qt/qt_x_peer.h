// The toolkit's side of the creature's X window (x_image_window): the backend's peer of that
// window, forwarding to it, and the pictures it shows, drawn from the program's images by the
// toolkit. Provides: the window as transient parent of the toolkit windows it owns, no painter
// (the server paints it). Leaves out: everything the X window does itself.
#pragma once

#include <map>
#include <memory>

#include <QImage>

#include "platform/qt/qt_peer.h"
#include "platform/x/x_image_window.h"
#include "platform/x/x_pictures.h"

namespace pom::qt {

class QtXPeer final : public QtPeer, public x::XPictures {
 public:
  // Realises the window straight on X; false when the direct connection is not to be had.
  static bool Create(HWND top);
  ~QtXPeer() override;

  void SyncGeometry(HWND w) override { m_window->SyncGeometry(w); }
  void SyncVisible(HWND w) override { m_window->SyncVisible(w); }
  void SyncEnabled(HWND) override {}
  void SyncText(HWND w) override { m_window->SyncText(w); }
  void SyncCheck(HWND) override {}
  void SyncRegion() override { m_window->SyncRegion(); }
  void SyncFocus(HWND) override {}
  void TickStarts() override { m_window->TickStarts(); }
  void Raise() override { m_window->Raise(); }
  void Activate() override { m_window->Activate(); }
  bool HasKeyboard() override { return m_window->HasKeyboard(); }
  bool IsIconic() override { return m_window->IsIconic(); }
  QPainter* Painter() const override { return nullptr; }
  QWindow* TransientParent() override;

  x::XPixels Canvas(int scale, bool alpha) override;
  x::XPixels Icon() override;

 private:
  explicit QtXPeer(HWND core);

  HWND m_core;
  std::map<HWND, QImage> m_images;
  std::unique_ptr<x::XImageWindow> m_window;
  std::unique_ptr<QWindow> m_foreign;
};

}  // namespace pom::qt
