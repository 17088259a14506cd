// A thousand times over: the settings dialog opened and closed on the headless backend, and a
// WAV file played and stopped through CWavePlayer and the real SDL output (silent on the dummy
// driver). Nothing may stay behind: no window record, no device, no open file, no audio thread.
// Memory is left to the sanitizer build, whose leak check runs when this program ends.
#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dispatch.h"
#include "platform/mci.h"
#include "platform/sdl/sdl_media.h"
#include "platform/window_core.h"
#include "res/resource.h"
#include "settings/settings_dlg.h"
#include "sound/wave_player.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

namespace {

constexpr int kCycles = 1000;

int OpenFiles() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

int CountThreads() {
  std::ifstream status("/proc/self/status");
  std::string key;
  int n = 0;
  while (status >> key) {
    if (key == "Threads:") status >> n;
  }
  return n;
}

// Outputs are closed on threads of their own: waits until every close has come through; whether
// they all did.
bool ClosesThrough(const pom::sdl::SdlMedia& media) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (media.OutputsOpen() > 0 && std::chrono::steady_clock::now() < end) {
    while (pom::DispatchOnePosted()) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  while (pom::DispatchOnePosted()) {
  }
  return media.OutputsOpen() == 0;
}

// A joined thread is still counted for a moment after the join returns (longer on a loaded
// machine), so the count is read once it holds still.
int Threads() {
  int n = CountThreads();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int now = CountThreads();
    if (now == n) break;
    n = now;
  }
  return n;
}

class Cycles : public SystemTest {
 protected:
  TempDir dir;
};

TEST_F(Cycles, AThousandSettingsDialogsLeaveNoWindowBehind) {
  dir.Write("bell.wav", "RIFF");
  const std::size_t windows = pom::LiveWindowCount();
  for (int i = 0; i < kCycles; ++i) {
    CSettingsDlg dialog;
    dialog.m_waitMinutes = i;
    dialog.m_wavPath = dir.File("bell.wav").c_str();
    // Half of them confirmed after a change, half closed with Escape.
    if (i % 2) {
      ui.Type(IDC_WAIT_MINUTES, std::to_string(i % 100)).Click(IDC_USE_WAV).Click(IDOK);
    } else {
      ui.Key(VK_ESCAPE);
    }
    ASSERT_EQ(dialog.DoModal(), i % 2 ? IDOK : IDCANCEL) << "opening " << i;
  }
  EXPECT_EQ(pom::LiveWindowCount(), windows);
  EXPECT_EQ(ui.dialogsOpened.size(), static_cast<std::size_t>(kCycles));
  EXPECT_EQ(ui.TimerCount(), 0);
}

TEST_F(Cycles, AThousandPlaysAndStopsLeaveNoDeviceFileOrThreadBehind) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    pom::sdl::SdlMedia media;
    pom::SetMediaBackend(&media);
    const WaveFormat format{2, 22050, 16};
    dir.Write("bell.wav", WaveFile(format, Samples(format, 0.2)));
    CWavePlayer player;
    // The first play loads the libraries, which stay; the audio subsystem stops with each output.
    ASSERT_EQ(player.Play(nullptr, dir.File("bell.wav").c_str()), 0u);
    ASSERT_EQ(player.Stop(), 0u);
    ASSERT_TRUE(ClosesThrough(media));
    const int files = OpenFiles();
    const int threads = Threads();
    for (int i = 0; i < kCycles; ++i) {
      ASSERT_EQ(player.Play(nullptr, dir.File("bell.wav").c_str()), 0u) << "play " << i;
      ASSERT_EQ(player.Stop(), 0u) << "stop " << i;
    }
    EXPECT_EQ(player.m_deviceId, 0u);
    EXPECT_TRUE(ClosesThrough(media)) << "an output stayed open";
    EXPECT_EQ(OpenFiles(), files);
    EXPECT_EQ(Threads(), threads);
    EXPECT_TRUE(ui.boxes.empty());
    pom::SetMediaBackend(nullptr);
  }
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
