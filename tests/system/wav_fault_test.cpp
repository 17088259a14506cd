// The alarm's WAV file when it cannot be played, through the real SDL output (silent on SDL's
// dummy driver) and the headless backend: each row puts a file in po.x, starts the program,
// looks at the settings dialog, confirms a one-minute countdown and lets it run out. The user
// sees the creature come back and one box with the output's text, or the sound starting; po.x
// keeps the path. The file is looked at off the user-interface thread, so a box comes once
// Play has returned, and the device stays open until Stop sound, as after a sound that played.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "creature/creature_dlg.h"
#include "platform/dispatch.h"
#include "platform/sdl/sdl_media.h"
#include "tests/support/file_privileges.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

namespace {

namespace fs = std::filesystem;

const WaveFormat kFormat{1, 8000, 16};

std::string HeaderClaiming(std::uint32_t sampleBytes) {
  std::string header = WaveFile(kFormat, "");
  for (int i = 0; i < 4; ++i) {
    header[4 + static_cast<std::size_t>(i)] = static_cast<char>(((sampleBytes + 36) >> (8 * i)) & 0xFF);
    header[40 + static_cast<std::size_t>(i)] = static_cast<char>((sampleBytes >> (8 * i)) & 0xFF);
  }
  return header;
}

struct WavRow {
  const char* name;
  std::string path;  // relative to the start directory
  std::function<void(const TempDir&, const std::string&)> make;
  std::function<void(const TempDir&, const std::string&)> between;  // while the dialog is up
  const char* shown;                                                // the browse button's caption when the dialog opens
  std::string box;  // the box at the alarm; empty: none, the sound plays
  const char* driver = "dummy";
  bool asUser = false;
};

void PrintTo(const WavRow& r, std::ostream* os) { *os << r.name; }

// Delivers what is posted, from other threads too, until the condition holds; false after 10 s.
bool DeliverPostedUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!pom::DispatchOnePosted()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Playable(const TempDir& d, const std::string& p) { d.Write(p, WaveFile(kFormat, Samples(kFormat, 0.2))); }
void Nothing(const TempDir&, const std::string&) {}

const std::string kNotFound = "ファイルが見つかりません。";
const std::string kNotPlayable = "再生できる WAV ファイルではありません。";

const WavRow kRows[] = {
    {"Plays", "bell.wav", Playable, Nothing, "bell.wav", ""},
    {"NonAsciiName", "音/ベルの音.wav",
     [](const TempDir& d, const std::string& p) {
       fs::create_directory(d.File("音"));
       Playable(d, p);
     },
     Nothing, "ベル..", ""},
    {"HeaderWithoutSamples", "quiet.wav",
     [](const TempDir& d, const std::string& p) { d.Write(p, WaveFile(kFormat, "")); }, Nothing, "quiet.wa..", ""},
    {"RemovedAfterItWasChosen", "bell.wav", Playable,
     [](const TempDir& d, const std::string& p) { fs::remove(d.File(p)); }, "bell.wav", kNotFound},
    {"Directory", "sounds.wav", [](const TempDir& d, const std::string& p) { fs::create_directory(d.File(p)); },
     Nothing, "sounds.w..", "フォルダーなど、ファイルでないものは再生できません。"},
    {"ZeroBytes", "empty.wav", [](const TempDir& d, const std::string& p) { d.Write(p, ""); }, Nothing, "empty.wa..",
     kNotPlayable},
    {"HeaderCutShort", "cut.wav",
     [](const TempDir& d, const std::string& p) { d.Write(p, WaveFile(kFormat, Samples(kFormat, 0.1)).substr(0, 30)); },
     Nothing, "cut.wav", kNotPlayable},
    {"GarbageNamedWav", "noise.wav", [](const TempDir& d, const std::string& p) { d.Write(p, Samples(kFormat, 0.5)); },
     Nothing, "noise.wa..", kNotPlayable},
    {"TwoGigabytesPlay", "huge.wav",
     [](const TempDir& d, const std::string& p) {
       // A playable header before two gigabytes of samples, sparse on the disk: streamed, it plays.
       const std::uint32_t bytes = 2u << 30;
       d.Write(p, HeaderClaiming(bytes));
       fs::resize_file(d.File(p), 44 + static_cast<std::uintmax_t>(bytes));
     },
     Nothing, "huge.wav", ""},
    {"Unreadable", "locked.wav",
     [](const TempDir& d, const std::string& p) {
       Playable(d, p);
       ::chmod(d.File(p).c_str(), 0);
     },
     Nothing, "locked.w..", "ファイルを読み込めません。", "dummy", true},
    {"NoAudioDevice", "bell.wav", Playable, Nothing, "bell.wav", "音声の出力先がありません。", "no-such-driver"},
};

class WavFault : public SystemTest, public ::testing::WithParamInterface<WavRow> {
 protected:
  WavFault() {
    setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    pom::SetMediaBackend(&media);
  }
  ~WavFault() override {
    // The next row's driver is used only once this row's outputs have closed, with the subsystem.
    EXPECT_TRUE(DeliverPostedUntil([&] { return media.OutputsOpen() == 0; }));
    pom::SetMediaBackend(nullptr);
    unsetenv("SDL_AUDIODRIVER");
  }

  TempDir dir;
  pom::sdl::SdlMedia media;
};

TEST_P(WavFault, TheAlarmShowsTheCreatureAndPlaysOrShowsOneBox) {
  const WavRow& row = GetParam();
  const std::string path = dir.File(row.path);
  row.make(dir, row.path);
  const std::string settings = "[ WaitTime ] =\r\n1\r\n\r\n[ WavFile ] =\r\n" + path + "\r\n";
  dir.Write("po.x", settings);
  std::optional<WithoutFilePrivileges> asUser;
  if (row.asUser) asUser.emplace();

  CCreatureDlg creature;
  app.m_pMainWnd = &creature;
  ui.Then([&] { creature.SendMessage(WM_COMMAND, IDM_SETTINGS, 0); }).Tick();
  ui.Then([&] {
    const HWND dialog = ui.InnermostDialog();
    EXPECT_TRUE(pom::FindChild(dialog, IDC_USE_WAV)->checked) << "a file that exists is ticked";
    EXPECT_EQ(pom::FindChild(dialog, IDC_BROWSE)->text, row.shown);
    row.between(dir, row.path);
  });
  ui.Click(IDOK).Advance(60 * 1000 + 10);
  // The opening's or the output's thread posts its failure: delivered here until the box is up,
  // whose loop then takes the steps below.
  if (!row.box.empty()) ui.Then([&] { ASSERT_TRUE(DeliverPostedUntil([&] { return !ui.boxes.empty(); })); });
  ui.Then([&] {
    EXPECT_TRUE(creature.IsWindowVisible());
    EXPECT_EQ(creature.m_alarmTime, 0);
    ASSERT_EQ(ui.boxes.size(), row.box.empty() ? 0u : 1u);
    if (!row.box.empty()) {
      EXPECT_EQ(ui.boxes[0].text, row.box);
    }
  });
  if (!row.box.empty()) ui.AnswerBox();
  ui.Then([&] {
    EXPECT_NE(creature.m_player.m_deviceId, 0u) << "the device stays open until Stop sound";
    creature.SendMessage(WM_COMMAND, IDM_STOP_SOUND, 0);
    EXPECT_EQ(creature.m_player.m_deviceId, 0u);
    creature.PostMessage(WM_COMMAND, IDM_EXIT, 0);
  });
  creature.DoModal();
  asUser.reset();

  EXPECT_LE(ui.boxes.size(), 1u) << "Stop sound and Exit show nothing";
  EXPECT_EQ(ui.PendingSteps(), 0u);
  EXPECT_EQ(dir.Read("po.x"), settings) << "the path stays for the next countdown";
}

INSTANTIATE_TEST_SUITE_P(Rows, WavFault, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
