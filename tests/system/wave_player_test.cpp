// The WAV player over a media layer that fails the calls it is told to, through the real
// mciSendCommand and the real message boxes of the headless backend.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window_core.h"
#include "sound/wave_player.h"
#include "tests/support/fake_media.h"
#include "tests/support/system_fixture.h"

namespace {

using Op = FakeMedia::Op;

constexpr const char* kPath = "/sounds/alarm.wav";

constexpr MCIERROR kOpenError = MCIERR_FILE_NOT_FOUND;
constexpr MCIERROR kPlayError = MCIERR_WAVE_OUTPUTSUNSUITABLE;
constexpr MCIERROR kCloseError = MCIERR_INTERNAL;
// Left out of media.texts on purpose, so that looking up its text fails and the player falls back
// to its fixed wording.
constexpr MCIERROR kNoText = 0x7FFF;
// Its text is 100 characters of three UTF-8 bytes each, 300 in all. The box must show 85 of them,
// 255 bytes, with no character split.
constexpr MCIERROR kLongText = MCIERR_INVALID_FILE;

const char* const kOpenText = "ファイルが見つかりません。";
const char* const kPlayText = "音声の出力先がありません。";
const char* const kCloseText = "デバイスを閉じられません。";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// What the test does to the player; Destroy ends its life.
enum class Act { None, Play, Stop, Destroy };

// One entry fails one call of its operation. Two Close entries fail two closes in a row, and the
// close after them succeeds.
struct Failure {
  Op op;
  MCIERROR error;
};

// A box the player should show, and what the user does inside it before answering.
struct Box {
  std::string text;
  // Runs while the box is still up, so it re-enters the player in the middle of the call that
  // showed the box.
  Act nested = Act::None;
};

struct Scenario {
  const char* name;
  std::vector<Failure> failures;  // queued before the first act
  std::vector<Act> acts;
  // Destroy adds no entry, and the result of a nested act is not recorded, so this can be shorter
  // than acts.
  std::vector<MCIERROR> results;  // of each Play and Stop, in order
  // Written as operation and device number. An open that fails reads "open 0", since it yields no
  // device.
  std::vector<std::string> calls;
  std::vector<Box> boxes;
  MCIDEVICEID deviceAfter;  // looked at while the player lives
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// The last row shows the re-entry at its deepest. Play opens device 1 and Stop fails to close it.
// The second Play tries that close first and fails again, but the Stop inside its box closes
// device 1. Play then finds nothing left open, opens device 2 and returns 0.
const Scenario kScenarios[] = {
    {"PlaysWithoutABoxAndStopClosesOnce",
     {},
     {Act::Play, Act::Stop, Act::Stop},
     {0, 0, 0},
     {"open 1", "play 1", "close 1"},
     {},
     0},
    {"OpenFailsWithOneBoxAndNothingOpen",
     {{Op::Open, kOpenError}},
     {Act::Play},
     {kOpenError},
     {"open 0"},
     {{kOpenText}},
     0},
    {"PlayFailsThenTheCloseSucceeds",
     {{Op::Play, kPlayError}},
     {Act::Play},
     {kPlayError},
     {"open 1", "play 1", "close 1"},
     {{kPlayText}},
     0},
    {"PlayFailsAndTheCloseFailsTooKeepingTheDevice",
     {{Op::Play, kPlayError}, {Op::Close, kCloseError}},
     {Act::Play},
     {kPlayError},
     {"open 1", "play 1", "close 1"},
     {{kPlayText}, {kCloseText}},
     1},
    {"CloseFailsThenALaterStopRetries",
     {{Op::Close, kCloseError}},
     {Act::Play, Act::Stop, Act::Stop},
     {0, kCloseError, 0},
     {"open 1", "play 1", "close 1", "close 1"},
     {{kCloseText}},
     0},
    {"CodeWithoutTextShowsUnknowError",
     {{Op::Open, kNoText}},
     {Act::Play},
     {kNoText},
     {"open 0"},
     {{"Unknow Error"}},
     0},
    {"LongTextIsCutToTheBufferOnACharacterBoundary",
     {{Op::Open, kLongText}},
     {Act::Play},
     {kLongText},
     {"open 0"},
     {{Repeat("あ", 85)}},
     0},
    {"StopWithNothingOpenMakesNoCallAndShowsNothing", {}, {Act::Stop, Act::Stop}, {0, 0}, {}, {}, 0},
    {"NestedStopInThePlayErrorBoxLeavesTheOuterCallNothingToClose",
     {{Op::Play, kPlayError}},
     {Act::Play},
     {kPlayError},
     {"open 1", "play 1", "close 1"},
     {{kPlayText, Act::Stop}},
     0},
    {"NestedStopInTheCloseErrorBoxCloses",
     {{Op::Close, kCloseError}},
     {Act::Play, Act::Stop, Act::Stop},
     {0, kCloseError, 0},
     {"open 1", "play 1", "close 1", "close 1"},
     {{kCloseText, Act::Stop}},
     0},
    {"DestructorClosesAnOpenDevice", {}, {Act::Play, Act::Destroy}, {0}, {"open 1", "play 1", "close 1"}, {}, 0},
    {"DestructorWithNothingOpenMakesNoCall", {}, {Act::Destroy}, {}, {}, {}, 0},
    {"DestructorShowsAFailedClose",
     {{Op::Close, kCloseError}},
     {Act::Play, Act::Destroy},
     {0},
     {"open 1", "play 1", "close 1"},
     {{kCloseText}},
     0},
    {"PlayClosesADeviceLeftOpenByAFailedCloseFirst",
     {{Op::Close, kCloseError}},
     {Act::Play, Act::Stop, Act::Play},
     {0, kCloseError, 0},
     {"open 1", "play 1", "close 1", "close 1", "open 2", "play 2"},
     {{kCloseText}},
     2},
    {"PlayOpensNothingWhileTheEarlierDeviceWillNotClose",
     {{Op::Close, kCloseError}, {Op::Close, kCloseError}},
     {Act::Play, Act::Stop, Act::Play},
     {0, kCloseError, kCloseError},
     {"open 1", "play 1", "close 1", "close 1"},
     {{kCloseText}, {kCloseText}},
     1},
    {"PlayOpensWhenANestedStopClosedTheEarlierDevice",
     {{Op::Close, kCloseError}, {Op::Close, kCloseError}},
     {Act::Play, Act::Stop, Act::Play},
     {0, kCloseError, 0},
     {"open 1", "play 1", "close 1", "close 1", "close 1", "open 2", "play 2"},
     {{kCloseText}, {kCloseText, Act::Stop}},
     2},
};

// Joins a player, a media layer that can be told to fail, and an owner window that exists only as
// a member here. The player lives in an optional so that a scenario can destroy it midway and the
// test can still check what its destructor did.
class WavePlayerScenario : public SystemTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  WavePlayerScenario() {
    // clang-format off
    media.texts = {{kOpenError, kOpenText},
                   {kPlayError, kPlayText},
                   {kCloseError, kCloseText},
                   {kLongText, Repeat("あ", 100)}};
    // clang-format on
    pom::RegisterWindow(&m_window);
    owner.Attach(&m_window);
  }
  // The player goes first, because its destructor may close a device and show a box while the
  // owner is still attached. The borrowed handle is then taken back from owner before the window
  // is unregistered.
  ~WavePlayerScenario() override {
    player.reset();
    owner.Detach();
    pom::UnregisterWindow(&m_window);
  }

  // The result of a Play or Stop; 0 for the others.
  MCIERROR Do(Act act) {
    // Play and Stop reach through the optional, so no scenario may use them after Destroy.
    switch (act) {
      case Act::None:
        return 0;
      case Act::Play:
        return player->Play(&owner, kPath);
      case Act::Stop:
        return player->Stop();
      case Act::Destroy:
        player.reset();
        return 0;
    }
    // Every enumerator has returned above; this covers a value outside the enum, which the
    // language allows.
    return 0;
  }

  static std::string Describe(const FakeMedia::Call& c) {
    // Indexed by the numeric value of Op, so the names must stay in the order of its enumerators.
    static const char* const kNames[] = {"open", "play", "close"};
    return std::string(kNames[static_cast<int>(c.op)]) + " " + std::to_string(c.device);
  }

  FakeMedia media;
  HWND__ m_window;
  CWnd owner;
  std::optional<CWavePlayer> player{std::in_place};
  std::vector<MCIERROR> results;
};

// Failures and box answers are queued first, then the acts run, and only afterwards are results,
// media calls, box texts and the device number compared with the scenario.
TEST_P(WavePlayerScenario, ShowsTheRightBoxesAndKeepsTheDeviceState) {
  const Scenario& s = GetParam();
  for (const Failure& f : s.failures) media.FailNext(f.op, f.error);
  for (const Box& box : s.boxes) {
    // A box holds up the act that shows it, so its answer has to be queued beforehand. Each
    // expected box takes two steps: the nested act, then the answer.
    ui.Then([this, nested = box.nested] { Do(nested); });
    ui.AnswerBox();
  }

  // A box with no step left to answer it raises ScriptError. Catching it here ends the acts but
  // lets the comparisons below still report what happened.
  try {
    for (Act act : s.acts) {
      const MCIERROR result = Do(act);
      if (act != Act::Destroy) results.push_back(result);
    }
  } catch (const pom::headless::ScriptError& e) {
    ADD_FAILURE() << "more boxes than expected: " << e.what();
  }

  EXPECT_EQ(results, s.results);
  std::vector<std::string> calls;
  for (const FakeMedia::Call& c : media.calls) {
    calls.push_back(Describe(c));
    if (c.op == Op::Open) {
      EXPECT_EQ(c.path, kPath);
    }
    if (c.op == Op::Play) {
      EXPECT_EQ(c.notify, &m_window) << "the notice goes to the owner";
    }
  }
  EXPECT_EQ(calls, s.calls);
  std::vector<std::string> texts;
  for (const auto& box : ui.boxes) {
    texts.push_back(box.text);
    // Only the button set is compared; the icon bits of the type are masked off.
    EXPECT_EQ(box.type & MB_TYPEMASK, MB_OK);
  }
  std::vector<std::string> expected;
  for (const Box& box : s.boxes) expected.push_back(box.text);
  EXPECT_EQ(texts, expected);
  // Steps still waiting belong to a box that never came up.
  EXPECT_EQ(ui.PendingSteps(), 0u) << "fewer boxes than expected";
  // After Destroy there is no player to ask, so deviceAfter goes unchecked in those rows.
  if (player) {
    EXPECT_EQ(player->m_deviceId, s.deviceAfter);
  }
}

// The scenario names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Player, WavePlayerScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
