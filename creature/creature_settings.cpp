// The wait and the WAV path, kept in the settings file of the start directory.
#include "creature/creature_dlg.h"
#include "settings/settings_file.h"

void CCreatureDlg::LoadSettings() {
  const SettingsValues values = LoadSettingsFile(m_startDir);
  m_waitMinutes = values.waitMinutes;
  m_wavPath = values.wavPath;
}

BOOL CCreatureDlg::SaveSettings(CFileException* error) {
  return SaveSettingsFile(m_startDir, {m_waitMinutes, m_wavPath}, error) != SettingsSaved::kKept;
}
