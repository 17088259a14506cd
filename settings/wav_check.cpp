/*
 * Splits the path of an existing file into the settings dialog's fields and shortens its name for
 * display.
 */
#include "settings/wav_check.h"

#include "platform/file.h"
#include "platform/mbcs.h"
#include "settings/settings_dlg.h"

CString ShortDisplayName(const CString& name) {
  // "bell.wav" is exactly 8 bytes and stays whole; "alarm1.wav" becomes "alarm1.w..".
  if (name.GetLength() <= kDisplayNameBytes) return name;
  return name.Left(MbPrefixLength(name.Bytes(), kDisplayNameBytes)) + "..";
}

int CSettingsDlg::CheckWavFile(CString path) {
  // An empty path leaves the fields of the last file standing; a path that names nothing clears
  // them.
  if (path.IsEmpty()) return 1;
  m_wavDir.Empty();
  m_wavName.Empty();
  m_wavExt.Empty();
  m_wavDisplayName.Empty();
  CFileStatus status;
  if (!CFile::GetStatus(path, status)) return 1;
  char drive[_MAX_DRIVE];
  char dir[_MAX_DIR];
  char name[_MAX_FNAME];
  char ext[_MAX_EXT];
  _splitpath(path, drive, dir, name, ext);
  m_wavDir = CString(drive) + dir;
  m_wavName = name;
  m_wavExt = ext;
  m_wavDisplayName = ShortDisplayName(m_wavName + m_wavExt);
  return 0;
}
