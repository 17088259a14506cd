// The real Qt dialogs and the popup menu, a thousand openings each, in this process on a private
// X server: the settings dialog (confirmed or cancelled) and the version dialog, each closed by a
// posted command once it is up, and the creature's menu, closed as soon as it shows. No window
// record and no widget may stay behind; memory is left to the sanitizer build's leak check at
// the end of this program.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <string>

#include <gtest/gtest.h>

#include "creature/version_dlg.h"
#include "platform/menu.h"
#include "platform/window_core.h"
#include "res/resource.h"
#include "settings/settings_dlg.h"
#include "tests/support/fresh_process.h"
#include "tests/support/real_backend.h"

namespace {

constexpr int kCycles = 1000;

// Closes itself with the command as soon as its set-up is done.
template <class Dialog>
class SelfClosing : public Dialog {
 public:
  explicit SelfClosing(UINT command) : m_command(command) {}

 protected:
  BOOL OnInitDialog() override {
    const BOOL focus = Dialog::OnInitDialog();
    this->PostMessage(WM_COMMAND, m_command, 0);
    return focus;
  }

 private:
  UINT m_command;
};

TEST(DialogCycles, AThousandOfEachRealDialogAndTheMenuLeaveNoWindowOrWidgetBehind) {
  if (RanInAFreshProcess()) return;
  RealBackend real({.name = "dialog_cycles"});
  XSession& session = real.Session();
  pom::qt::QtBackend& backend = real.Backend();
  session.Dir().Write("bell.wav", "RIFF");
  const std::string wav = session.Dir().File("bell.wav");

  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_POPUP));
  HMENU popup = menu.GetSubMenu(0)->m_hMenu;
  // Closes the menu whenever one is up; its run then returns no command.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
  });
  closer.start(1);

  // The first of each kind makes what the toolkit keeps for good (styles, fonts, caches).
  SelfClosing<CSettingsDlg>(IDCANCEL).DoModal();
  SelfClosing<CVersionDlg>(IDOK).DoModal();
  backend.TrackPopupMenu(popup, POINT{100, 100}, nullptr);
  const std::size_t windows = pom::LiveWindowCount();
  const auto widgets = QApplication::allWidgets().size();
  for (int i = 0; i < kCycles; ++i) {
    SelfClosing<CSettingsDlg> settings(i % 2 ? IDOK : IDCANCEL);
    settings.m_waitMinutes = i % 100;
    settings.m_wavPath = wav.c_str();
    ASSERT_EQ(settings.DoModal(), i % 2 ? IDOK : IDCANCEL) << "settings " << i;
    SelfClosing<CVersionDlg> version(IDOK);
    ASSERT_EQ(version.DoModal(), IDOK) << "version " << i;
    ASSERT_EQ(backend.TrackPopupMenu(popup, POINT{100 + i % 500, 100}, nullptr), 0u) << "menu " << i;
  }
  closer.stop();
  // Deleted later by the toolkit's own loop.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(pom::LiveWindowCount(), windows);
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);
}

}  // namespace
