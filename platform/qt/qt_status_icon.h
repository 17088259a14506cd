// The notification-area icon over QSystemTrayIcon, which reaches StatusNotifierItem hosts and
// XEmbed trays.
// Provides:
// - showing, updating and hiding the icon whose record and rules the portable layer keeps
//   (notification_area.h);
// - each click there reported as the mouse message it stands for; a right click, which the
//   toolkit reports once, is the right-button release;
// - for a D-Bus host, which shows the icon's menu itself, the menu the toolkit exports: the one
//   the window's own right-click code opens, learnt once by posting it the right click with the
//   popup in learning mode; a choice there reaches the window as the command, as from its popup;
// - the icon made once the session bus's watcher has said whether a D-Bus host is there, asked
//   without waiting and for 2 s at most: a watcher that keeps silent counts as none, and the
//   toolkit is kept from asking it too (qt_private.h);
// - with a session bus and no notification area of either kind yet, the icon made only once one
//   appears, as the toolkit decides once per process between a D-Bus item and an XEmbed icon: a
//   D-Bus host that comes after the program (a bar started later) then gets a D-Bus item, not an
//   XEmbed icon it cannot show.
// Leaves out:
// - tooltips beyond their text, balloons;
// - the answer whether a notification area is there: an add is accepted, and the icon shows once
//   an area takes it.
#pragma once

#include <memory>

#include <QObject>

#include "platform/shell.h"

class QMenu;
class QSystemTrayIcon;
struct HMENU__;

namespace pom::qt {

class QtStatusIcon {
 public:
  QtStatusIcon();
  ~QtStatusIcon();
  // Always takes the icon: it shows once a notification area takes it.
  bool Show(const NOTIFYICONDATA& add);
  void Update(const NOTIFYICONDATA& modify);
  void Hide();
  // Whether the owner's next popup menu is only to be learnt for the D-Bus host, not shown.
  bool LearnsMenuOf(HWND owner) const;
  void LearnMenu(const HMENU__& menu);

 private:
  void Add();
  void Make(bool dbusHost);
  // Waits, with no icon made, for a D-Bus host or an XEmbed tray; false where the toolkit cannot tell of the tray.
  bool AwaitAnArea();

  std::unique_ptr<QObject> m_context;   // ends a pending add with the tray
  std::unique_ptr<QObject> m_awaiting;  // the watches for an area that appears later
  std::unique_ptr<QSystemTrayIcon> m_icon;
  std::unique_ptr<QMenu> m_hostMenu;  // exported to a D-Bus host; none on an XEmbed tray
  bool m_learning = false;
  bool m_adding = false;    // added, made once the watcher has answered or kept silent
  bool m_asking = false;    // the watcher's answer is awaited
  bool m_askAgain = false;  // asked for again while it was
  NOTIFYICONDATA m_data{};  // the icon as made, for the D-Bus host's menu
};

}  // namespace pom::qt
