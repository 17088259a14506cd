/*
 * Caches icons by resource id and draws them through the backend into the window a device context
 * names.
 */
#include "platform/gdi.h"

#include <map>

#include "platform/backend.h"
#include "platform/wnd.h"

namespace pom {

HICON LoadIconResource(UINT id) {
  // Map nodes never move, so handles already given out stay valid as icons are added.
  static std::map<UINT, HICON__> icons;
  auto it = icons.find(id);
  if (it != icons.end()) return &it->second;
  const ImageResource* image = FindIcon(id);
  if (!image) return nullptr;
  return &icons.emplace(id, HICON__{id, image}).first->second;
}

}  // namespace pom

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!m_hDC || !pom::IsLiveWindow(m_hDC->window) || !icon) return FALSE;
  pom::TheBackend().DrawIcon(m_hDC->window, x, y, icon);
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* wnd) {
  m_dc.window = wnd ? wnd->m_hWnd : nullptr;
  m_hDC = &m_dc;
}

CPaintDC::~CPaintDC() { m_hDC = nullptr; }
