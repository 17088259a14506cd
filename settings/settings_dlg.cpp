#include "settings/settings_dlg.h"

#include "platform/crt.h"
#include "platform/file_dialog.h"
#include "res/resource.h"

namespace {

// 86,399 minutes is about 60 days; the warning below says 86400 minutes are 24 hours, and that
// text is the system's own, kept as it stands.
constexpr int kMaxWaitMinutes = 86399;
constexpr char kWaitRangeWarning[] =
    "タイマー時間は、0( 分 ) から 86400( 分 ) の間で指定してください。\r\n"
    "( 86400 分は、24 時間に相当します。 )";
constexpr char kWarningCaption[] = "警告";
constexpr char kWavFilter[] = "wav file ( *.wav )|*.wav||";
constexpr char kBrowseTitle[] = "ファイルを選択する";

}  // namespace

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
  CWnd* browse = GetDlgItem(IDC_BROWSE);
  if (CheckWavFile(m_wavPath) == 0) {
    browse->SetWindowText(m_wavDisplayName);
    m_useWav = TRUE;
  } else {
    // The path stays as given: ticking the box again hands it back unchanged.
    browse->EnableWindow(FALSE);
    m_useWav = FALSE;
  }
  char digits[12];  // "-2147483648" and its terminator
  m_waitMinutesText = _itoa(m_waitMinutes, digits, 10);
  UpdateData(FALSE);
  return TRUE;
}

void CSettingsDlg::OnUseWav() {
  UpdateData(TRUE);
  CWnd* browse = GetDlgItem(IDC_BROWSE);
  // The path and the caption stay, so clearing the box and ticking it again brings the choice back.
  if (m_useWav) {
    browse->EnableWindow(TRUE);
    browse->SetFocus();
  } else {
    browse->EnableWindow(FALSE);
  }
}

void CSettingsDlg::OnBrowse() {
  // The WAV directory without its trailing separator, or the start directory while none is known.
  const CString initialDir = m_wavDir.IsEmpty() ? m_startDir : m_wavDir.Left(m_wavDir.GetLength() - 1);
  CFileDialog dialog(TRUE, "wav", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kWavFilter, nullptr);
  dialog.m_ofn.lpstrTitle = kBrowseTitle;
  dialog.m_ofn.lpstrInitialDir = initialDir;
  dialog.m_ofn.Flags = OFN_FILEMUSTEXIST;
  if (dialog.DoModal() != IDOK) return;
  m_wavPath = dialog.GetPathName();
  CheckWavFile(m_wavPath);
  GetDlgItem(IDC_BROWSE)->SetWindowText(m_wavDisplayName);
}

void CSettingsDlg::OnOK() {
  UpdateData(TRUE);
  m_waitMinutes = atoi(m_waitMinutesText);
  if (m_waitMinutes < 0 || m_waitMinutes > kMaxWaitMinutes) {
    MessageBox(kWaitRangeWarning, kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!m_useWav) m_wavPath.Empty();
  CDialog::OnOK();
}
