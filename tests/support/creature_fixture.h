// A creature run by the system tests: its own start directory, the scripted user, and the run
// ended by Exit once the script's steps are done.
#pragma once

#include <functional>

#include "creature/creature_dlg.h"
#include "tests/support/fake_media.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

// A creature in a world of its own, for a table whose rows each need a fresh one: the headless
// backend, the application object, a start directory and the media layer, built before it.
struct CreatureWorld {
  // Runs the creature with the script so far; its result.
  INT_PTR Run() {
    app.m_pMainWnd = &creature;
    return creature.DoModal();
  }

  pom::headless::HeadlessBackend ui;
  CWinApp app;
  TempDir dir;
  FakeMedia media;
  CCreatureDlg creature;
};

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
