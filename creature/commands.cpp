// The popup menu's commands. Stop sound, Show and Exit act at once; Version and Settings only
// record a request, which the next tick without a countdown carries out by calling the same
// handler again. While a dialog opened that way is up, further requests are dropped.
#include "creature/creature_dlg.h"
#include "creature/version_dlg.h"
#include "platform/crt.h"
#include "platform/win_app.h"
#include "settings/settings_dlg.h"
#include "settings/settings_file.h"

void CCreatureDlg::OnVersion() {
  switch (m_pendingCommand) {
    case PENDING_NONE:
      m_pendingCommand = PENDING_VERSION;
      return;
    case PENDING_VERSION: {
      m_pendingCommand = PENDING_MODAL;
      CVersionDlg dialog;
      dialog.DoModal();
      m_pendingCommand = PENDING_NONE;
      return;
    }
    default:
      return;
  }
}

void CCreatureDlg::OnSettings() {
  switch (m_pendingCommand) {
    case PENDING_NONE:
      m_pendingCommand = PENDING_SETTINGS;
      return;
    case PENDING_SETTINGS: {
      m_pendingCommand = PENDING_MODAL;
      CSettingsDlg dialog;
      dialog.m_waitMinutes = m_waitMinutes;
      dialog.m_wavPath = m_wavPath;
      dialog.m_startDir = m_startDir;
      // A sound that plays ends before the dialog shows, whatever the user then does in it.
      m_player.Stop();
      if (dialog.DoModal() == IDOK) {
        m_waitMinutes = dialog.m_waitMinutes;
        m_wavPath = dialog.m_wavPath;
        CFileException saveError;
        const BOOL saved = SaveSettings(&saveError);
        if (m_waitMinutes != 0) ArmCountdown();
        // Told once the countdown runs, counted from the confirmation: the values hold for this run.
        if (!saved) AfxMessageBox(SaveFailureText(saveError), MB_OK | MB_ICONEXCLAMATION);
      }
      // The file browser may have moved the current directory.
      _chdir(m_startDir);
      m_pendingCommand = PENDING_NONE;
      return;
    }
    default:
      return;
  }
}

void CCreatureDlg::OnStopSound() { m_player.Stop(); }

void CCreatureDlg::OnShowCreature() {
  m_alarmTime = 0;
  ShowWindow(SW_SHOW);
}

void CCreatureDlg::OnExit() {
  m_player.Stop();
  EndDialog(1);
}
