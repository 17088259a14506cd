// The open-file dialog.
#pragma once

#include <utility>
#include <vector>

#include "platform/dialog.h"

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The pointers are borrowed: the text behind them must stay alive until DoModal has read them.
struct OPENFILENAME {
  DWORD Flags = 0;
  LPCSTR lpstrTitle = nullptr;
  LPCSTR lpstrInitialDir = nullptr;
  LPCSTR lpstrDefExt = nullptr;
};

class CFileDialog : public CDialog {
 public:
  // The filter is "description|patterns|...|" ending in "||".
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                       CWnd* parent = nullptr);
  // Returns IDOK or IDCANCEL, never the base class's -1.
  INT_PTR DoModal() override;
  CString GetPathName() const { return m_path; }

  // Open to callers between construction and DoModal, which reads the flags, title, directory and
  // extension from here.
  OPENFILENAME m_ofn;

 private:
  BOOL m_open;
  CString m_defaultExt;
  CString m_fileName;
  CString m_filter;
  // Written only when DoModal returns IDOK, so a later cancel keeps the earlier path.
  CString m_path;
};

namespace pom {
// Splits "description|patterns|...||" into its pairs.
std::vector<std::pair<CString, CString>> ParseFilter(const CString& filter);
}  // namespace pom
