// CSettingsDlg: the wait in minutes and, optionally, a WAV file to play when it is over.
#pragma once

#include "platform/dialog.h"

class CSettingsDlg : public CDialog {
 public:
  explicit CSettingsDlg(CWnd* parent = nullptr);
  ~CSettingsDlg() override;

  // 0 when the path names an existing file (then split into the fields below), else 1.
  int CheckWavFile(CString path);

  CString m_startDir;
  CString m_wavDir;
  CString m_wavName;
  CString m_wavExt;
  CString m_wavDisplayName;
  CString m_wavPath;
  int m_waitMinutes = 0;
  CString m_waitMinutesText;
  BOOL m_useWav;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnBrowse();
  afx_msg void OnUseWav();

  DECLARE_MESSAGE_MAP()
};
