// The tick: every 10 ms the creature serves a deferred command and moves, or, while a countdown
// is armed, only checks the alarm.
#include "creature/creature_dlg.h"
#include "creature/sway.h"
#include "platform/crt.h"

void CCreatureDlg::OnTimer(UINT_PTR idEvent) {
  m_tick = NextTick(m_tick);
  _timeb now;
  _ftime(&now);
  if (m_alarmTime == 0) {
    switch (m_pendingCommand) {
      case PENDING_NONE:
        SetForegroundWindow();
        break;
      case PENDING_SETTINGS:
        OnSettings();
        break;
      case PENDING_VERSION:
        OnVersion();
        break;
      default:
        break;
    }
    // Everything below is read afresh: a dialog opened above may have run many ticks.
    CPoint pointer;
    GetCursorPos(&pointer);
    const SwayResult step = ComputeSway(m_tick, m_windowRect, pointer, m_hover, m_screenRect);
    m_windowRect = step.stored;
    MoveWindow(step.target.left, step.target.top, step.target.Width(), step.target.Height(), TRUE);
  } else {
    CheckAlarm(now.time);
  }
  m_hover = FALSE;
  CDialog::OnTimer(idEvent);
}
