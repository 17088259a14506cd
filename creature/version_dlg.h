// CVersionDlg: the version dialog; its one OK button closes it.
#pragma once

#include "platform/dialog.h"

class CVersionDlg : public CDialog {
 public:
  explicit CVersionDlg(CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()
};
