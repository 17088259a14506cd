// The wait and the WAV path, kept in the settings file of the start directory.
#include "creature/creature_dlg.h"
#include "settings/settings_file.h"

void CCreatureDlg::LoadSettings() {
  const SettingsValues values = LoadSettingsFile(m_startDir);
  m_waitMinutes = values.waitMinutes;
  m_wavPath = values.wavPath;
}

// Silent on purpose whatever the save did: the old file stays whole, and the values last for the session.
void CCreatureDlg::SaveSettings() { SaveSettingsFile(m_startDir, {m_waitMinutes, m_wavPath}); }
