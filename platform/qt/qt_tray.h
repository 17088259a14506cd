// The notification-area icon over QSystemTrayIcon, which reaches StatusNotifierItem hosts and
// XEmbed trays. Each click is posted to the icon's window as its callback message with the
// icon's identifier and the mouse message it stands for; a right click, which the toolkit
// reports once, is the right-button release. Leaves out tooltips beyond their text and balloons.
#pragma once

#include <memory>

#include "platform/shell.h"

class QSystemTrayIcon;

namespace pom::qt {

class QtTray {
 public:
  QtTray();
  ~QtTray();
  BOOL Notify(DWORD message, const NOTIFYICONDATA& data);

 private:
  std::unique_ptr<QSystemTrayIcon> m_icon;
  NOTIFYICONDATA m_data{};
};

}  // namespace pom::qt
