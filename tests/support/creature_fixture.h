// A creature run by the system tests: its own start directory, the scripted user, and the run
// ended by Exit once the script's steps are done.
#pragma once

#include <functional>

#include "creature/creature_dlg.h"
#include "tests/support/fake_media.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

class CreatureFixture : public SystemTest {
 protected:
  // Runs the creature with the script so far, then Exit.
  INT_PTR Run() {
    ui.Then([this] { dialog.PostMessage(WM_COMMAND, IDM_EXIT, 0); });
    app.m_pMainWnd = &dialog;
    return dialog.DoModal();
  }
  void Check(std::function<void()> f) { ui.Then(std::move(f)); }
  CRect WindowRect() {
    CRect r;
    dialog.GetWindowRect(&r);
    return r;
  }

  TempDir dir;
  // Before the creature, so that its player still finds the media layer when it goes.
  FakeMedia media;
  CCreatureDlg dialog;
};
