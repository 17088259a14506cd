/*
 * Turns menu templates into a tree of HMENU__ nodes, each popup owned by its parent item, and runs
 * popup menus through the backend. LoadMenu makes its CMenu the owner of the root; the wrappers
 * from GetSubMenu borrow their node and die with it.
 */
#include "platform/menu.h"

#include "platform/backend.h"
#include "platform/constants.h"
#include "platform/mbcs.h"
#include "platform/resources.h"
#include "platform/wnd.h"

namespace {

std::unique_ptr<HMENU__> Build(std::span<const pom::MenuItemTemplate> items) {
  auto menu = std::make_unique<HMENU__>();
  for (const pom::MenuItemTemplate& t : items) {
    HMENU__::Item item{t.id, CString(Utf8ToMultiByte(t.text ? t.text : "").c_str()), t.flags, nullptr};
    if (t.flags & MF_POPUP) item.popup = Build(t.popup);
    menu->items.push_back(std::move(item));
  }
  return menu;
}

}  // namespace

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::LoadMenu(UINT id) {
  // The old menu goes first, so an unknown id leaves the object without one.
  DestroyMenu();
  const pom::MenuTemplate* t = pom::FindMenuTemplate(id);
  if (!t) return FALSE;
  m_hMenu = Build(t->items).release();
  m_owned = true;
  return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (!m_hMenu || position < 0 || position >= static_cast<int>(m_hMenu->items.size())) return nullptr;
  HMENU__* sub = m_hMenu->items[static_cast<std::size_t>(position)].popup.get();
  if (!sub) return nullptr;
  // Made on the first request and kept, so repeated calls return the same pointer. m_owned stays
  // false: the node destroys the wrapper, which must not delete the node in turn.
  if (!sub->wrapper) {
    sub->wrapper = std::make_unique<CMenu>();
    sub->wrapper->m_hMenu = sub;
  }
  return sub->wrapper.get();
}

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* owner, const RECT*) {
  if (!m_hMenu || !owner || !pom::HasBackend()) return FALSE;
  HWND target = owner->m_hWnd;
  const UINT chosen = pom::TheBackend().TrackPopupMenu(m_hMenu, POINT{x, y}, target);
  // Zero means nothing was chosen, which still returns TRUE.
  if (chosen != 0) ::PostMessage(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  if (m_owned) delete m_hMenu;
  m_hMenu = nullptr;
  m_owned = false;
  return TRUE;
}
