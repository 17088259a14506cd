#include "platform/qt/qt_over_creature.h"

#include <QWidget>

#include "platform/x/x_display.h"
#include "platform/x/x_over_creature.h"
#include "platform/x/x_window_hints.h"

namespace pom::qt {

QtOverCreature::QtOverCreature(QWidget* widget) : m_id(static_cast<xcb_window_t>(widget->winId())) {
  x::XOverCreature::Add(m_id, widget->windowType() != Qt::Popup);
  x::XDisplay* display = x::XDisplay::Existing();
  if (!display) return;
  // A window manager that keeps the creature above keeps it above windows it has not been told
  // to keep above too, the ones it owns among them.
  if (!widget->isVisible()) x::HoldOnTop(*display, m_id);
}

QtOverCreature::~QtOverCreature() { x::XOverCreature::Remove(m_id); }

}  // namespace pom::qt
