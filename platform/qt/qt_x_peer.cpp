/*
 * Ties a window record to an X window: construction turns the bitmap and icon controls' resources
 * into images, then creates the window, which gets the peer itself as its source of pictures.
 * Canvas composes those images afresh on each call from the children's current positions and
 * visibility, and Icon converts the program's first icon. Both return plain pixel arrays through
 * PixelsOf.
 */
#include "platform/qt/qt_x_peer.h"

#include <cstring>

#include <QPainter>
#include <QWindow>

#include "platform/resources.h"
#include "platform/qt/qt_text.h"
#include "platform/x/x_display.h"

namespace pom::qt {

namespace {

x::XPixels PixelsOf(const QImage& image) {
  x::XPixels out{image.width(), image.height(), {}};
  out.argb.resize(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    // Four bytes are copied per pixel, so callers must pass a 32-bit format. Rows land without
    // gaps: in an image 100 wide, row 2 starts at element 200.
    std::memcpy(out.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()),
                image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  }
  return out;
}

}  // namespace

bool QtXPeer::Create(HWND top) {
  if (!x::XDisplay::Get()) return false;
  auto peer = std::unique_ptr<QtXPeer>(new QtXPeer(top));
  if (!peer->m_window) return false;
  // Ownership passes to the raw pointer here; before this point a failure destroys the peer
  // through the unique_ptr.
  top->peer = static_cast<QtPeer*>(peer.release());
  return true;
}

QtXPeer::QtXPeer(HWND core) : m_core(core) {
  for (HWND child : core->children) {
    if (child->kind == ControlKind::StaticBitmap) m_images[child] = PixmapOf(FindBitmap(child->imageId)).toImage();
    if (child->kind == ControlKind::StaticIcon) m_images[child] = PixmapOf(FindIcon(child->imageId)).toImage();
  }
  m_window = x::XImageWindow::Create(core, *this);
}

QtXPeer::~QtXPeer() {
  // The wrapper refers to the X window by its id, so it goes before the window does.
  m_foreign.reset();
  m_window.reset();
  // The record may be gone before its peer, and must not be written to then.
  if (IsLiveWindow(m_core)) m_core->peer = nullptr;
}

QWindow* QtXPeer::TransientParent() {
  if (!m_foreign) m_foreign.reset(QWindow::fromWinId(static_cast<WId>(m_window->Id())));
  return m_foreign.get();
}

x::XPixels QtXPeer::Canvas(int scale, bool alpha) {
  const int k = scale;
  const int width = (m_core->rect.right - m_core->rect.left) * k;
  const int height = (m_core->rect.bottom - m_core->rect.top) * k;
  if (width <= 0 || height <= 0) return x::XPixels{};
  QImage canvas(width, height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    // The inner block ends the painter before the canvas is read.
    QPainter p(&canvas);
    // The first control lies on top, as in a dialog's stacking order.
    for (auto it = m_core->children.rbegin(); it != m_core->children.rend(); ++it) {
      HWND child = *it;
      auto image = m_images.find(child);
      if (!child->visible || image == m_images.end()) continue;
      // Scaled by whole pixels, without smoothing, so the faces stay crisp.
      const QImage& img = image->second;
      // The size comes from the image, not the control's rectangle: at k = 2, a 10 by 8 image at
      // (3, 5) fills 20 by 16 pixels from (6, 10).
      p.drawImage(QRect(child->rect.left * k, child->rect.top * k, img.width() * k, img.height() * k), img);
    }
  }
  return PixelsOf(canvas);
}

x::XPixels QtXPeer::Icon() {
  const auto& icons = ProgramResources().icons;
  if (icons.empty()) return x::XPixels{};
  // Straight alpha here, unlike the premultiplied canvas.
  const QImage icon = PixmapOf(&icons[0]).toImage().convertToFormat(QImage::Format_ARGB32);
  return icon.isNull() ? x::XPixels{} : PixelsOf(icon);
}

}  // namespace pom::qt
