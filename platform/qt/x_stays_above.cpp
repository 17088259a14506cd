#include "platform/qt/x_stays_above.h"

#include <QWidget>

#include "platform/qt/x_display.h"
#include "platform/qt/x_window_hints.h"

namespace pom::qt {

StaysAbove::StaysAbove(QWidget* widget) : m_id(static_cast<xcb_window_t>(widget->winId())) {
  LeanDisplay* display = LeanDisplay::Existing();
  if (!display) return;
  display->KeepAbove(m_id);
  // A window manager that keeps the creature above keeps it above windows it has not been told
  // to keep above too, the ones it owns among them.
  if (!widget->isVisible()) HoldAbove(*display, m_id);
}

StaysAbove::~StaysAbove() {
  if (LeanDisplay* display = LeanDisplay::Existing()) display->Release(m_id);
}

}  // namespace pom::qt
