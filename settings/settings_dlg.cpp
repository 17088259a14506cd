#include "settings/settings_dlg.h"

#include "res/resource.h"

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
  ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_USE_WAV, OnUseWav)
END_MESSAGE_MAP()

CSettingsDlg::CSettingsDlg(CWnd* parent) : CDialog(IDD_SETTINGS, parent), m_useWav(FALSE) {}

CSettingsDlg::~CSettingsDlg() = default;

void CSettingsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_WAIT_MINUTES, m_waitMinutesText);
  DDX_Check(pDX, IDC_USE_WAV, m_useWav);
}

BOOL CSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

void CSettingsDlg::OnOK() { CDialog::OnOK(); }

void CSettingsDlg::OnBrowse() {}

void CSettingsDlg::OnUseWav() {}
