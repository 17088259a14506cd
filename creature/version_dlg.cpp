/*
 * Binds a dialog class to the IDD_VERSION template and leaves its behaviour to CDialog.
 */
#include "creature/version_dlg.h"

#include "res/resource.h"

BEGIN_MESSAGE_MAP(CVersionDlg, CDialog)
END_MESSAGE_MAP()

CVersionDlg::CVersionDlg(CWnd* parent) : CDialog(IDD_VERSION, parent) {}

void CVersionDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
