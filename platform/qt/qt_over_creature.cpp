#include "platform/qt/qt_over_creature.h"

#include <QWidget>

#include "platform/qt/x_display.h"
#include "platform/qt/x_over_creature.h"
#include "platform/qt/x_window_hints.h"

namespace pom::qt {

QtOverCreature::QtOverCreature(QWidget* widget) : m_id(static_cast<xcb_window_t>(widget->winId())) {
  XOverCreature::Add(m_id, widget->windowType() != Qt::Popup);
  XDisplay* display = XDisplay::Existing();
  if (!display) return;
  // A window manager that keeps the creature above keeps it above windows it has not been told
  // to keep above too, the ones it owns among them.
  if (!widget->isVisible()) HoldAbove(*display, m_id);
}

QtOverCreature::~QtOverCreature() { XOverCreature::Remove(m_id); }

}  // namespace pom::qt
