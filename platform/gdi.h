// Icons and painting contexts.
#pragma once

#include "platform/region.h"
#include "platform/resources.h"
#include "platform/window_core.h"

class CWnd;

struct HICON__ {
  UINT id;
  const pom::ImageResource* image;
};

struct HDC__ {
  HWND window;
};

namespace pom {

// The application's icons; loaded once and shared, never destroyed.
HICON LoadIconResource(UINT id);

}  // namespace pom

class CDC {
 public:
  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON icon);
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC();

 private:
  HDC__ m_dc{};
};
