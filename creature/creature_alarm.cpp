// Arming and firing the countdown. The creature is hidden exactly while one is armed.
#include "alarm/countdown.h"
#include "creature/creature_dlg.h"
#include "platform/crt.h"

void CCreatureDlg::ArmCountdown() {
  _timeb now;
  _ftime(&now);
  // A new wait replaces an earlier end; nothing is added to a running countdown.
  m_alarmTime = CountdownEnd(now.time, m_waitMinutes);
  ShowWindow(SW_HIDE);
}

void CCreatureDlg::CheckAlarm(std::time_t now) {
  if (!CountdownDue(m_alarmTime, now)) return;
  ShowWindow(SW_SHOW);
  m_alarmTime = 0;
  if (!m_wavPath.IsEmpty()) m_player.Play(this, m_wavPath);
}
