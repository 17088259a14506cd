// The notification area as the program sees it: at most one icon, kept here with its record and
// the shell's rules, like the window records. A backend only shows, updates and hides the icon
// and reports its clicks.
#pragma once

#include "platform/shell.h"

namespace pom {

class NotificationArea {
 public:
  // An add is refused while an icon is there, which stays as it is; an add that the backend
  // cannot show leaves no icon, and nothing tries it again. A modify or delete must name the
  // icon's own window and identifier; a modify takes the icon and tip that it flags and keeps
  // the rest, so a call that leaves NIF_ICON off keeps the picture.
  BOOL Notify(DWORD message, const NOTIFYICONDATA& call);
  // A click on the icon, as the mouse message it stands for: posted to the icon's window as its
  // callback message, with the icon's identifier.
  void Clicked(UINT mouseMessage) const;
  // The icon there now, or null.
  const NOTIFYICONDATA* Icon() const { return m_present ? &m_icon : nullptr; }
  // The notification area went away, and its icon with it.
  void Forget() { m_present = false; }

 private:
  bool Names(const NOTIFYICONDATA& call) const;

  bool m_present = false;
  NOTIFYICONDATA m_icon{};
};

NotificationArea& TheNotificationArea();

}  // namespace pom
