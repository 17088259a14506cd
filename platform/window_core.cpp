#include "platform/window_core.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/constants.h"
#include "platform/dialog_units.h"
#include "platform/dispatch.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/mbcs.h"
#include "platform/wnd.h"

namespace pom {

namespace {

// A handful of windows: a flat list is searched faster than a hash, on every message. Never
// destroyed: windows that static objects own are unregistered during exit, in any order.
std::vector<HWND>& g_windows = *new std::vector<HWND>;

std::uint32_t ReadLe32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

HWND NewControl(HWND dialog, const DialogControl& c, const BaseUnits& base) {
  HWND w = new HWND__;
  w->id = c.id;
  w->kind = KindOf(c);
  w->style = c.style;
  w->exStyle = c.exStyle;
  w->imageId = c.imageId;
  w->parent = dialog;
  w->text = CString(Utf8ToMultiByte(c.text ? c.text : "").c_str());
  w->rect = MapDialogRect(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, base);
  // Image statics take the size of their image.
  if (w->kind == ControlKind::StaticBitmap) {
    int width = 0, height = 0;
    if (const ImageResource* bmp = FindBitmap(c.imageId); bmp && BitmapSize(bmp->bytes, &width, &height)) {
      w->rect.right = w->rect.left + width;
      w->rect.bottom = w->rect.top + height;
    }
  } else if (w->kind == ControlKind::StaticIcon) {
    w->rect.right = w->rect.left + GetSystemMetrics(SM_CXICON);
    w->rect.bottom = w->rect.top + GetSystemMetrics(SM_CYICON);
  }
  w->visible = (c.style & WS_VISIBLE) != 0;
  w->enabled = (c.style & WS_DISABLED) == 0;
  RegisterWindow(w);
  return w;
}

void FreeTree(HWND top) {
  for (HWND c : top->children) {
    UnregisterWindow(c);
    delete c;
  }
  top->children.clear();
  UnregisterWindow(top);
  delete top;
}

}  // namespace

bool IsLiveWindow(HWND w) { return w && std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end(); }
void RegisterWindow(HWND w) {
  if (!IsLiveWindow(w)) g_windows.push_back(w);
}
std::size_t LiveWindowCount() { return g_windows.size(); }
void UnregisterWindow(HWND w) {
  std::erase(g_windows, w);
  PurgePosted(w);
}

HWND TopLevelOf(HWND w) {
  while (w && w->parent) w = w->parent;
  return w;
}

HWND FindChild(HWND dialog, int id) {
  if (!IsLiveWindow(dialog)) return nullptr;
  for (HWND c : dialog->children) {
    if (c->id == id) return c;
  }
  return nullptr;
}

HWND DefaultButton(HWND dialog) {
  if (!IsLiveWindow(dialog)) return nullptr;
  for (HWND c : dialog->children) {
    if (c->kind == ControlKind::DefPushButton) return c;
  }
  return nullptr;
}

bool PointOnBody(HWND top, POINT p) {
  if (!IsLiveWindow(top) || !PtInRect(&top->rect, p)) return false;
  if (!top->hasRegion) return true;
  const int x = p.x - top->rect.left;
  const int y = p.y - top->rect.top;
  return std::any_of(top->region.begin(), top->region.end(),
                     [x, y](const Span& s) { return s.y == y && x >= s.x0 && x < s.x1; });
}

ControlKind KindOf(const DialogControl& c) {
  const std::string_view cls(c.className ? c.className : "");
  if (cls == "edit") return ControlKind::Edit;
  if (cls == "static") {
    switch (c.style & SS_TYPEMASK) {
      case SS_ICON:
        return ControlKind::StaticIcon;
      case SS_BITMAP:
        return ControlKind::StaticBitmap;
      default:
        return ControlKind::StaticText;
    }
  }
  switch (c.style & BS_TYPEMASK) {
    case BS_DEFPUSHBUTTON:
      return ControlKind::DefPushButton;
    case BS_AUTOCHECKBOX:
      return ControlKind::CheckBox;
    case BS_GROUPBOX:
      return ControlKind::GroupBox;
    default:
      return ControlKind::PushButton;
  }
}

bool BitmapSize(std::span<const unsigned char> bmp, int* width, int* height) {
  if (bmp.size() < 26 || bmp[0] != 'B' || bmp[1] != 'M') return false;
  *width = static_cast<int>(ReadLe32(bmp, 18));
  const auto h = static_cast<std::int32_t>(ReadLe32(bmp, 22));
  *height = h < 0 ? -h : h;
  return true;
}

HWND CreateDialogWindow(const DialogTemplate& t, HWND owner, CWnd* object) {
  if (!HasBackend()) return nullptr;
  const BaseUnits base = TheBackend().DialogBaseUnits(t.font);
  HWND w = new HWND__;
  w->kind = ControlKind::Dialog;
  w->style = t.style;
  w->exStyle = t.exStyle;
  w->templateId = t.id;
  w->dialogTemplate = &t;
  w->font = t.font;
  w->baseUnitX = base.cx;
  w->baseUnitY = base.cy;
  w->owner = owner;
  w->object = object;
  w->text = CString(Utf8ToMultiByte(t.caption ? t.caption : "").c_str());
  const RECT units{t.x, t.y, t.x + t.cx, t.y + t.cy};
  w->rect = MapDialogRect(units, base);
  if (t.pixelWidth > 0 && t.pixelHeight > 0) {
    w->rect.right = w->rect.left + t.pixelWidth;
    w->rect.bottom = w->rect.top + t.pixelHeight;
  }
  RegisterWindow(w);
  for (const DialogControl& c : t.controls) w->children.push_back(NewControl(w, c, base));
  if (!TheBackend().CreatePeer(w)) {
    FreeTree(w);
    return nullptr;
  }
  return w;
}

void DestroyWindowTree(HWND top) {
  if (!IsLiveWindow(top) || top->destroying) return;
  top->destroying = true;
  input::CancelDrag(top);
  for (UINT_PTR id : top->timers) TheBackend().StopTimer(top, id);
  top->timers.clear();
  Send(top, WM_DESTROY, 0, 0);
  TheBackend().DestroyPeer(top);
  Send(top, WM_NCDESTROY, 0, 0);
  FreeWindowRegion(top);
  if (top->object) top->object->m_hWnd = nullptr;
  for (HWND c : top->children) {
    if (c->wrapper) c->wrapper->m_hWnd = nullptr;
  }
  FreeTree(top);
}

void MoveWindowTo(HWND w, const RECT& r) {
  if (!IsLiveWindow(w)) return;
  RECT target = r;
  POINT held;
  if (input::DragPosition(w, &held)) {
    target = RECT{held.x, held.y, held.x + (r.right - r.left), held.y + (r.bottom - r.top)};
  }
  w->rect = target;
  TheBackend().SyncGeometry(w);
  if (!w->parent && w->visible && PointOnBody(w, input::LastCursor())) PostHoverCheck(w);
}

void ShowWindowCore(HWND w, bool show) {
  if (!IsLiveWindow(w) || w->visible == show) return;
  w->visible = show;
  if (!show && !w->parent) input::CancelDrag(w);
  TheBackend().SyncVisible(w);
}

}  // namespace pom
