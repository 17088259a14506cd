// Menus loaded from their templates, and the popup menu's run.
#pragma once

#include <memory>
#include <vector>

#include "platform/cmd_target.h"
#include "platform/cstring.h"

class CMenu;
class CWnd;

struct HMENU__ {
  struct Item {
    UINT id;
    CString text;  // in the program's code page
    UINT flags;
    std::unique_ptr<HMENU__> popup;
  };
  std::vector<Item> items;
  std::unique_ptr<CMenu> wrapper;  // the object GetSubMenu hands out
};

class CMenu : public CObject {
 public:
  CMenu() = default;
  ~CMenu() override;
  BOOL LoadMenu(UINT id);
  CMenu* GetSubMenu(int position) const;
  // Shows the menu at the screen point; the chosen command is posted to the owner as
  // WM_COMMAND. Items can be chosen with either button.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
  BOOL DestroyMenu();
  HMENU m_hMenu = nullptr;

 private:
  bool m_owned = false;
};
