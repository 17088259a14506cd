// CCreatureApp: runs the creature window as the program's one modal main window and ends the
// program when it ends.
#pragma once

#include "platform/win_app.h"

class CCreatureApp : public CWinApp {
 public:
  CCreatureApp();
  ~CCreatureApp() override;
  BOOL InitInstance() override;
};
