#include "platform/qt/x_stays_above.h"

#include <QWidget>

#include "platform/qt/x_display.h"
#include "platform/qt/x_window_hints.h"

namespace pom::qt {

XStaysAbove::XStaysAbove(QWidget* widget) : m_id(static_cast<xcb_window_t>(widget->winId())) {
  XDisplay* display = XDisplay::Existing();
  if (!display) return;
  display->KeepAbove(m_id);
  // A window manager that keeps the creature above keeps it above windows it has not been told
  // to keep above too, the ones it owns among them.
  if (!widget->isVisible()) HoldAbove(*display, m_id);
}

XStaysAbove::~XStaysAbove() {
  if (XDisplay* display = XDisplay::Existing()) display->Release(m_id);
}

}  // namespace pom::qt
