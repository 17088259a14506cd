/*
 * Turns ellipses into rows of pixel spans and registers each live region, so a handle is looked up
 * by address before it is dereferenced. A region starts with its CRgn; AdoptRegion passes it to a
 * window, and from then on FreeWindowRegion deletes it. DeleteObject on an adopted region only
 * drops the handle.
 */
#include "platform/region.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pom {

namespace {

std::unordered_set<HRGN> g_regions;

}  // namespace

std::vector<Span> EllipseSpans(int left, int top, int right, int bottom) {
  std::vector<Span> spans;
  if (right <= left || bottom <= top) return spans;
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  const double a = (right - left) / 2.0;
  const double b = (bottom - top) / 2.0;
  for (int y = top; y < bottom; ++y) {
    const double v = (y + 0.5 - cy) / b;
    const double rest = 1.0 - v * v;
    if (rest < 0) continue;
    const double half = a * std::sqrt(rest);
    // Pixel x is inside when |x + 0.5 - cx| <= half.
    const int x0 = std::max(left, static_cast<int>(std::ceil(cx - half - 0.5)));
    const int x1 = std::min(right, static_cast<int>(std::floor(cx + half - 0.5)) + 1);
    // In a box 2 wide, a row with half below 0.5 reaches no pixel centre and gets no span.
    if (x1 > x0) spans.push_back(Span{y, x0, x1});
  }
  return spans;
}

bool IsLiveRegion(HRGN r) { return r && g_regions.contains(r); }

bool AdoptRegion(HRGN r, HWND window) {
  if (!IsLiveRegion(r) || r->owner) return false;
  // The window's earlier region goes first; r still has no owner here, so it survives.
  FreeWindowRegion(window);
  r->owner = window;
  window->region = r->spans;
  window->hasRegion = true;
  return true;
}

void FreeWindowRegion(HWND window) {
  for (auto it = g_regions.begin(); it != g_regions.end();) {
    if ((*it)->owner == window) {
      delete *it;
      it = g_regions.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pom

CRgn::~CRgn() { DeleteObject(); }

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
  DeleteObject();
  m_hObject = new HRGN__{pom::EllipseSpans(left, top, right, bottom), nullptr};
  pom::g_regions.insert(m_hObject);
  return TRUE;
}

BOOL CRgn::DeleteObject() {
  HRGN r = m_hObject;
  if (!r) return FALSE;
  m_hObject = nullptr;
  if (!pom::IsLiveRegion(r) || r->owner) return FALSE;
  pom::g_regions.erase(r);
  delete r;
  return TRUE;
}
