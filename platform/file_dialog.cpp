/*
 * Runs the backend's file chooser instead of a window built from a template. The constructor
 * stores its arguments, a caller may then adjust m_ofn, and DoModal gathers both into one request
 * and keeps the chosen path only on success.
 */
#include "platform/file_dialog.h"

#include "platform/backend.h"
#include "platform/modal.h"
#include "platform/win_app.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : CDialog(0, parent), m_open(openFileDialog), m_defaultExt(defaultExt), m_fileName(fileName), m_filter(filter) {
  m_ofn.Flags = flags;
  m_ofn.lpstrDefExt = m_defaultExt.IsEmpty() ? nullptr : m_defaultExt.GetString();
}

INT_PTR CFileDialog::DoModal() {
  // Having no backend looks to the caller like a cancel.
  if (!pom::HasBackend()) return IDCANCEL;
  pom::FileDialogRequest request;
  request.open = m_open != FALSE;
  request.defaultExt = m_ofn.lpstrDefExt;
  request.fileName = m_fileName;
  request.flags = m_ofn.Flags;
  request.filters = pom::ParseFilter(m_filter);
  request.title = m_ofn.lpstrTitle;
  request.initialDir = m_ofn.lpstrInitialDir;
  CWnd* main = AfxGetMainWnd();
  request.owner = m_pParentWnd ? m_pParentWnd->m_hWnd : pom::DefaultOwner(main ? main->m_hWnd : nullptr);
  pom::OwnerDisabler disabler(request.owner);
  CString path;
  if (!pom::TheBackend().FileDialog(request, &path)) return IDCANCEL;
  m_path = path;
  return IDOK;
}

namespace pom {

std::vector<std::pair<CString, CString>> ParseFilter(const CString& filter) {
  std::vector<std::pair<CString, CString>> pairs;
  const std::string& s = filter.Bytes();
  std::size_t at = 0;
  while (at < s.size()) {
    const auto bar1 = s.find('|', at);
    // An empty description ends the list, which is how the closing bars stop the loop:
    // "Text|*.txt||" yields one pair, then finds a bar at index 11, where the next description
    // would start.
    if (bar1 == std::string::npos || bar1 == at) break;
    const auto bar2 = s.find('|', bar1 + 1);
    const auto end = bar2 == std::string::npos ? s.size() : bar2;
    pairs.emplace_back(CString(std::string_view(s).substr(at, bar1 - at)),
                       CString(std::string_view(s).substr(bar1 + 1, end - bar1 - 1)));
    // A last pattern with no closing bar runs to the end of the string and is kept.
    if (bar2 == std::string::npos) break;
    at = bar2 + 1;
  }
  return pairs;
}

}  // namespace pom
