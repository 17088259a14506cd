// Regions: the elliptic shape a window may take, and who frees it.
#pragma once

#include <vector>

#include "platform/cmd_target.h"
#include "platform/window_core.h"

struct HRGN__ {
  std::vector<pom::Span> spans;
  HWND owner = nullptr;  // the window that accepted it; it then frees the region
};

namespace pom {

// The pixels of the ellipse inscribed in the rectangle (right and bottom edges outside): a pixel
// belongs to it when its centre lies inside or on the ellipse. One span per row, top to bottom.
std::vector<Span> EllipseSpans(int left, int top, int right, int bottom);

bool IsLiveRegion(HRGN r);
// The window takes the region: from now on it frees it, and the region object may not.
bool AdoptRegion(HRGN r, HWND window);
// Frees the region a window owns, when the window goes.
void FreeWindowRegion(HWND window);

}  // namespace pom

class CRgn : public CObject {
 public:
  CRgn() = default;
  ~CRgn() override;
  BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
  // Frees the region unless a window has accepted it.
  BOOL DeleteObject();
  operator HRGN() const { return m_hObject; }
  HRGN m_hObject = nullptr;
};
