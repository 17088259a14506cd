// The popup menu: a QMenu at the given point, its own nested loop (timers and posted messages
// keep arriving), either button chooses. The one run the tray asks to learn for a D-Bus host
// shows nothing and chooses nothing.
#include <QMenu>

#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_over_creature.h"
#include "platform/qt/qt_private.h"
#include "platform/qt/qt_status_icon.h"
#include "platform/qt/qt_text.h"

namespace pom::qt {

UINT QtBackend::TrackPopupMenu(HMENU__* menu, POINT at, HWND owner) {
  if (m_statusIcon->LearnsMenuOf(owner)) {
    m_statusIcon->LearnMenu(*menu);
    return 0;
  }
  QMenu popup;
  for (const HMENU__::Item& item : menu->items) {
    if (item.flags & MF_SEPARATOR) {
      popup.addSeparator();
    } else {
      popup.addAction(ToQt(item.text))->setData(item.id);
    }
  }
  popup.winId();
  TypeAsPopupMenu(popup.windowHandle());
  QtOverCreature above(&popup);
  QAction* chosen = popup.exec(QPoint(at.x, at.y));
  return chosen ? chosen->data().toUInt() : 0;
}

}  // namespace pom::qt
