// The platform's own record of every window and control: what the program set and what the
// window system reported back. Reads (rectangles, texts, visibility) are answered from here,
// without asking the window system; backends realise the changes and report the user's. The
// records only hold state: changing them is window_ops.h's, messages are wnd.h's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/geometry.h"
#include "platform/resources.h"

// The toolkit backend's realisations, held here by pointer only.
class QWidget;
namespace pom::qt {
class QtPeer;
}

class CWnd;

namespace pom {

enum class ControlKind {
  Dialog,
  PushButton,
  DefPushButton,
  CheckBox,
  GroupBox,
  StaticText,
  StaticIcon,
  StaticBitmap,
  Edit,
};

// One row of a region: the pixels x0 <= x < x1 of row y, in window coordinates.
struct Span {
  int y, x0, x1;
  bool operator==(const Span&) const = default;
};

}  // namespace pom

struct HWND__ {
  int id = 0;
  pom::ControlKind kind = pom::ControlKind::Dialog;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT templateId = 0;            // dialogs: the template they were made from
  UINT imageId = 0;               // icon and bitmap statics
  HWND parent = nullptr;          // controls: their dialog
  HWND owner = nullptr;           // top-level windows: the window that owns them
  std::vector<HWND> children;     // template order, which is also the tab order
  CWnd* object = nullptr;         // the program's object attached to this window
  std::unique_ptr<CWnd> wrapper;  // the plain object handed out for a control without one
  const pom::DialogTemplate* dialogTemplate = nullptr;
  pom::DialogFont font{};
  int baseUnitX = 0;
  int baseUnitY = 0;

  CString text;
  RECT rect{};  // top-level: screen pixels; controls: pixels in the parent's client area
  bool visible = false;
  bool enabled = true;
  bool checked = false;
  bool hasRegion = false;
  std::vector<pom::Span> region;
  HWND focus = nullptr;  // top-level: the control with the keyboard focus
  std::vector<UINT_PTR> timers;
  bool destroying = false;

  pom::qt::QtPeer* peer = nullptr;  // top-level windows: what the toolkit backend draws them with
  QWidget* widget = nullptr;        // controls: the toolkit's widget
};

namespace pom {

bool IsLiveWindow(HWND w);
// Windows and controls whose records are alive, for tests that look for leaks.
std::size_t LiveWindowCount();
void RegisterWindow(HWND w);
void UnregisterWindow(HWND w);

// The top-level window of a window or control.
HWND TopLevelOf(HWND w);
// The live top-level windows, oldest first.
std::vector<HWND> TopLevelWindows();
// The control with this identifier in a dialog, or null.
HWND FindChild(HWND dialog, int id);
// The dialog's default push button: the first button with the default style.
HWND DefaultButton(HWND dialog);
// The role a top-level window carries, whichever way it is drawn: its dialog template's number.
inline std::string RoleOf(HWND top) { return "pom-dialog-" + std::to_string(top->templateId); }

// True when the point (screen pixels) lies on the window's body: inside its rectangle and,
// for a shaped window, inside its region.
bool PointOnBody(HWND top, POINT screen);

// Where a window of this size goes to lie over the middle of its owner (of the screen when the
// owner is gone or hidden), kept on the screen.
POINT PlaceOverOwner(HWND owner, const RECT& screen, int width, int height);

ControlKind KindOf(const DialogControl& control);

// The width and height that a .bmp file's header gives.
bool BitmapSize(std::span<const unsigned char> bmp, int* width, int* height);

}  // namespace pom
