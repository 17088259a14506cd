#include "creature/creature_dlg.h"

void CCreatureDlg::LoadSettings() {
  m_waitMinutes = 0;
  m_wavPath.Empty();
}

void CCreatureDlg::SaveSettings() {}
