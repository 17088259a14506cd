// The notification-area icon over QSystemTrayIcon, which reaches StatusNotifierItem hosts and
// XEmbed trays. Each click is posted to the icon's window as its callback message with the
// icon's identifier and the mouse message it stands for; a right click, which the toolkit
// reports once, is the right-button release. A D-Bus host shows the icon's menu itself, from
// the menu the toolkit exports: that menu is the one the window's own right-click code opens,
// learnt once by posting it the right click with the popup in learning mode; a choice there
// reaches the window as the command, as from its popup. Leaves out tooltips beyond their text
// and balloons.
#pragma once

#include <memory>

#include "platform/shell.h"

class QMenu;
class QSystemTrayIcon;
struct HMENU__;

namespace pom::qt {

class QtTray {
 public:
  QtTray();
  ~QtTray();
  BOOL Notify(DWORD message, const NOTIFYICONDATA& data);
  // Whether the owner's next popup menu is only to be learnt for the D-Bus host, not shown.
  bool LearnsMenuOf(HWND owner) const;
  void LearnMenu(const HMENU__& menu);

 private:
  std::unique_ptr<QSystemTrayIcon> m_icon;
  std::unique_ptr<QMenu> m_hostMenu;  // exported to a D-Bus host; none on an XEmbed tray
  bool m_learning = false;
  NOTIFYICONDATA m_data{};
};

}  // namespace pom::qt
