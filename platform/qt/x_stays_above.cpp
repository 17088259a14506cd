#include "platform/qt/x_stays_above.h"

#include <QWidget>

#include "platform/qt/x_display.h"

namespace pom::qt {

StaysAbove::StaysAbove(QWidget* widget) : m_id(static_cast<xcb_window_t>(widget->winId())) {
  if (LeanDisplay* display = LeanDisplay::Existing()) display->KeepAbove(m_id);
}

StaysAbove::~StaysAbove() {
  if (LeanDisplay* display = LeanDisplay::Existing()) display->Release(m_id);
}

}  // namespace pom::qt
