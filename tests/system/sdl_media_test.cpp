// The media output, through mciSendCommand, on SDL's disk driver: what it plays is written to a
// file at real-time pace, in the samples the output is fed (16-bit for PCM of 16 bits or fewer),
// so the sound can be looked for sample for sample.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/mbcs.h"
#include "platform/mci.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_media.h"
#include "platform/sdl/sndfile_library.h"
#include "tests/support/disk_output.h"
#include "tests/support/fresh_process.h"
#include "tests/support/mci_client.h"
#include "tests/support/processes.h"
#include "tests/support/stalled_share.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

namespace {

using namespace std::chrono_literals;

// Only a fault waits this long; it keeps a broken output from hanging the test.
constexpr auto kGiveUp = 10s;

class SdlMediaTest : public ::testing::Test {
 protected:
  SdlMediaTest() {
    _setmbcp(CP_UTF8);
    // Read when the output first starts, which is after this.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", OutputPath().c_str(), 1);
    pom::SetMediaBackend(&media);
  }
  ~SdlMediaTest() override {
    // The next test's driver is used only once this test's outputs have closed, with the subsystem.
    EXPECT_TRUE(PumpUntilQuiet()) << "an output stayed open";
    pom::SetMediaBackend(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  std::string OutputPath() const { return dir.File("output.raw"); }
  std::uintmax_t OutputSize() const {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(OutputPath(), ec);
    return ec ? 0 : size;
  }

  MCIERROR Open(const std::string& path, MCIDEVICEID* device) { return client.Open(path, device); }
  MCIERROR Play(MCIDEVICEID device) { return client.Play(device); }
  static MCIERROR Close(MCIDEVICEID device) { return MciClient::Close(device); }
  static std::string Text(MCIERROR error) { return MciClient::Text(error); }
  bool PumpUntilNotice() { return client.PumpUntilNotice(kGiveUp); }
  static void PumpPosted() { MciClient::PumpPosted(); }
  // Writes a WAV file of a tone in the format to dir; its samples.
  std::string WriteTone(const std::string& name, const WaveFormat& f, double seconds) {
    std::string samples = Samples(f, seconds);
    dir.Write(name, WaveFile(f, samples));
    return samples;
  }
  // Opens the file in dir and starts it.
  void OpenAndPlay(const std::string& name, MCIDEVICEID* device) {
    ASSERT_EQ(Open(dir.File(name), device), 0u);
    ASSERT_EQ(Play(*device), 0u);
  }
  // Waits until at least that much has gone out; whether it did.
  bool WaitForOutput(std::uintmax_t bytes) const {
    const auto end = std::chrono::steady_clock::now() + kGiveUp;
    while (OutputSize() < bytes && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    return OutputSize() >= bytes;
  }
  // Waits until the output has been closed after the end, and for the last of it to be written.
  bool PumpUntilQuiet() {
    return MciClient::PumpUntil([this] { return media.OutputsOpen() == 0; }, kGiveUp);
  }

  TempDir dir;
  pom::sdl::SdlMedia media;
  MciClient client;
  NoticeWindow& window = client.window;
};

// --- A sound that plays to its end ---------------------------------------------------------

struct PlayRow {
  const char* name;
  const char* file;
  WaveFormat format;
};

void PrintTo(const PlayRow& r, std::ostream* os) {
  *os << r.file << " " << r.format.channels << " ch " << r.format.rate << " Hz " << r.format.bits << " bit";
}

// What the output is fed for PCM samples: 8-bit ones become 16-bit, as libsndfile reads them.
std::string AsFed(const WaveFormat& f, const std::string& samples) {
  if (f.bits != 8) return samples;
  std::string out;
  for (const char c : samples) {
    out += '\0';
    out += static_cast<char>(static_cast<unsigned char>(c) - 0x80);
  }
  return out;
}

class PlayToTheEnd : public SdlMediaTest, public ::testing::WithParamInterface<PlayRow> {};

TEST_P(PlayToTheEnd, ReachesTheOutputSampleForSampleAndNotifiesAfterTheEnd) {
  const PlayRow& row = GetParam();
  const std::string written = Samples(row.format, 0.2);
  dir.Write(row.file, WaveFile(row.format, written));
  const std::string samples = AsFed(row.format, written);

  MCIDEVICEID device = 0;
  ASSERT_EQ(Open(dir.File(row.file), &device), 0u);
  ASSERT_NE(device, 0u);
  ASSERT_EQ(Play(device), 0u);
  ASSERT_TRUE(PumpUntilNotice()) << "no completion notice";
  // Closed as soon as the notice is in: a notice sent before the end would cut the sound here.
  ASSERT_EQ(Close(device), 0u);
  PumpPosted();

  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0].first, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(window.notices[0].second, static_cast<LPARAM>(device));

  const std::string output = dir.Read("output.raw");
  const DiskFormat fed{row.format.channels, row.format.rate, false};
  const DiskFormat out = DiskWrites(fed);
  if (out != fed) {
    // Converted: the sound is there as long as it was, as loud, with silence around it.
    std::vector<std::int16_t> values(output.size() / 2);
    std::memcpy(values.data(), output.data(), values.size() * 2);
    const auto first = std::find_if(values.begin(), values.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(first, values.end()) << "no sound in the output";
    const auto last = std::find_if(values.rbegin(), values.rend(), [](std::int16_t v) { return v != 0; }).base();
    const double seconds = static_cast<double>(last - first) / out.channels / out.rate;
    EXPECT_NEAR(seconds, 0.2, 0.01) << "not the whole sound, or something else beside it";
    auto rms = [](auto begin, auto end) {
      double sum = 0;
      for (auto it = begin; it != end; ++it) sum += static_cast<double>(*it) * *it;
      return std::sqrt(sum / static_cast<double>(end - begin));
    };
    std::vector<std::int16_t> fedValues(samples.size() / 2);
    std::memcpy(fedValues.data(), samples.data(), fedValues.size() * 2);
    EXPECT_NEAR(rms(first, last) / rms(fedValues.begin(), fedValues.end()), 1.0, 0.2) << "not as loud as fed";
    return;
  }
  const auto at = std::search(output.begin(), output.end(), samples.begin(), samples.end());
  ASSERT_NE(at, output.end()) << "the whole sound is not in the output (" << output.size() << " bytes)";
  EXPECT_TRUE(std::all_of(output.begin(), at, [](char c) { return c == 0; })) << "something else before the sound";
  EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(samples.size()), output.end(), [](char c) {
    return c == 0;
  })) << "something else after the sound";
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayToTheEnd,
                         ::testing::Values(PlayRow{"StereoSixteenBit", "tone.wav", {2, 48000, 16}},
                                           PlayRow{"UpperCaseEightBit", "TONE.WAV", {1, 22050, 8}},
                                           PlayRow{"MixedCaseLowRate", "Tone.Wav", {1, 8000, 16}}),
                         [](const auto& info) { return std::string(info.param.name); });

// After the end the device stays open, but nothing streams: the output is closed, and the
// audio subsystem with it.
TEST_F(SdlMediaTest, AfterTheEndTheDeviceStaysOpenNotifiesOnceAndTheOutputFallsSilent) {
  // A format that SDL 3 writes as fed, as SDL 2 writes every format.
  const std::string samples = WriteTone("tone.wav", {2, 48000, 16}, 0.1);
  MCIDEVICEID device = 0;
  ASSERT_NO_FATAL_FAILURE(OpenAndPlay("tone.wav", &device));
  EXPECT_EQ(media.OutputsOpen(), 1);
  ASSERT_TRUE(PumpUntilNotice());
  ASSERT_TRUE(PumpUntilQuiet()) << "the output is still open after the end";
  const std::uintmax_t atEnd = OutputSize();
  std::this_thread::sleep_for(200ms);
  PumpPosted();
  EXPECT_EQ(OutputSize(), atEnd) << "the output went on after the end";
  EXPECT_EQ(window.notices.size(), 1u);
  EXPECT_NE(dir.Read("output.raw").find(samples), std::string::npos) << "the end was cut";

  // Still open: it plays again from its start, and closes.
  ASSERT_EQ(Play(device), 0u);
  ASSERT_TRUE(MciClient::PumpUntil([&] { return window.notices.size() == 2; }, kGiveUp));
  EXPECT_EQ(Close(device), 0u);
  // The close comes through on its own thread.
  EXPECT_TRUE(PumpUntilQuiet()) << "the output stayed open after Close";
}

// No size limit: the header is all that is read at the open, and the first frames play at once.
TEST_F(SdlMediaTest, AGigabyteFilePlaysFromItsStartAtOnce) {
  const WaveFormat f{2, 44100, 16};
  const std::string start = Samples(f, 0.2);
  const std::uint32_t bytes = 1u << 30;
  std::string header = WaveFile(f, "");
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<char>(((bytes + 36) >> (8 * i)) & 0xFF);
    header[40 + i] = static_cast<char>((bytes >> (8 * i)) & 0xFF);
  }
  dir.Write("huge.wav", header + start);
  // The rest of the gigabyte is sparse on the disk.
  std::filesystem::resize_file(dir.File("huge.wav"), header.size() + bytes);
  MCIDEVICEID device = 0;
  ASSERT_NO_FATAL_FAILURE(OpenAndPlay("huge.wav", &device));
  // Waited for by what went out, not by how much: an output may write silence first.
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  bool played = false;
  while (!(played = dir.Read("output.raw").find(start) != std::string::npos) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(Close(device), 0u);
  EXPECT_TRUE(played) << "the first frames did not play";
  PumpPosted();
  EXPECT_TRUE(window.notices.empty());
}

// --- Closing ---------------------------------------------------------------------------------

TEST_F(SdlMediaTest, CloseStopsAPlayingSoundAtOnceWithoutANotice) {
  const std::string samples = WriteTone("long.wav", {2, 48000, 16}, 2.0);
  MCIDEVICEID device = 0;
  ASSERT_NO_FATAL_FAILURE(OpenAndPlay("long.wav", &device));
  // About a quarter of the sound gone out.
  WaitForOutput(samples.size() / 4);
  ASSERT_EQ(Close(device), 0u);
  // SDL's close comes through on a thread of its own; until then only silence may follow.
  ASSERT_TRUE(PumpUntilQuiet()) << "the output stayed open after Close";
  const std::string output = dir.Read("output.raw");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(OutputSize(), output.size()) << "the output went on after its close";
  PumpPosted();
  EXPECT_TRUE(window.notices.empty());

  // The output ends inside the sound: the part that played is its beginning. The sound has no
  // silent sample, so the silence at the end is the output's after Close.
  const std::string start = samples.substr(0, 4096);
  const auto at = std::search(output.begin(), output.end(), start.begin(), start.end());
  ASSERT_NE(at, output.end()) << "the sound never started";
  std::string played(at, output.end());
  while (played.size() >= 2 && played[played.size() - 1] == 0 && played[played.size() - 2] == 0) {
    played.resize(played.size() - 2);
  }
  EXPECT_LT(played.size(), samples.size()) << "the whole sound played";
  EXPECT_EQ(played, samples.substr(0, played.size()));
}

// --- Stop never waits on the sound ----------------------------------------------------------

// How long a call takes on this thread, which plays the user-interface thread's part; the call
// must succeed. One that never returns ends the test process, as nothing else would, after onHang.
std::chrono::duration<double, std::milli> Timed(const char* what, const std::function<MCIERROR()>& call,
                                                const std::function<void()>& onHang = {}) {
  std::mutex lock;
  std::condition_variable returned;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (!returned.wait_for(hold, kGiveUp, [&] { return done; })) {
      std::fprintf(stderr, "%s has not returned after %lld s: the user-interface thread waits on the sound\n", what,
                   static_cast<long long>(kGiveUp.count()));
      if (onHang) onHang();
      std::_Exit(1);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const MCIERROR error = call();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  returned.notify_one();
  watchdog.join();
  EXPECT_EQ(error, 0u) << what;
  return took;
}

std::chrono::duration<double, std::milli> TimedClose(MCIDEVICEID device, const std::function<void()>& onHang = {}) {
  return Timed(
      "Close", [device] { return MciClient::Close(device); }, onHang);
}

// Only a hang crosses this, even on a loaded machine.
constexpr std::chrono::milliseconds kCloseBound{100};

struct OddRateRow {
  const char* name;
  WaveFormat format;
  double seconds;
  bool heardAtOnce;      // whether the output writes something before its first sleep
  bool refused = false;  // not a playable file: its play fails once the header is read
};

void PrintTo(const OddRateRow& r, std::ostream* os) { *os << r.format.rate << " Hz, " << r.seconds << " s"; }

class StopAtOnce : public SdlMediaTest, public ::testing::WithParamInterface<OddRateRow> {};

// SDL's audio thread sleeps a call's length between calls (at 1 Hz for minutes): Close does not
// wait for it, and what is left behind ends on its own. A rate no output keeps up with is refused
// once its header is read, and Close is as quick.
TEST_P(StopAtOnce, WhateverTheRate) {
  const OddRateRow& row = GetParam();
  WriteTone("tone.wav", row.format, row.seconds);
  MCIDEVICEID device = 0;
  const MCIERROR opened = Open(dir.File("tone.wav"), &device);
  ASSERT_EQ(opened, 0u) << Text(opened);
  ASSERT_EQ(Play(device), 0u);
  if (row.heardAtOnce) {
    ASSERT_TRUE(WaitForOutput(1)) << "the output never started";
  }
  EXPECT_LT(TimedClose(device), kCloseBound);
  EXPECT_TRUE(PumpUntilQuiet()) << "what was left behind did not end";
  PumpPosted();
  if (row.refused) {
    for (const auto& notice : window.notices) EXPECT_EQ(notice.first, MCI_NOTIFY_FAILURE);
  } else {
    EXPECT_TRUE(window.notices.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, StopAtOnce,
                         ::testing::Values(OddRateRow{"OneHertz", {1, 1, 16}, 30, false, true},
                                           OddRateRow{"LowestTaken", {1, 1000, 16}, 5, true},
                                           OddRateRow{"Usual", {2, 48000, 16}, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlMediaTest, ARateOfOneHertzIsNotAPlayableFile) {
  pom::headless::HeadlessBackend ui;
  WriteTone("slow.wav", {1, 1, 16}, 30);
  MCIDEVICEID device = 0;
  ASSERT_EQ(Open(dir.File("slow.wav"), &device), 0u);
  ui.AnswerBox();
  ASSERT_TRUE(MciClient::PumpUntil([&] { return !ui.boxes.empty(); }, kGiveUp)) << "no box";
  EXPECT_EQ(ui.boxes[0].text, "再生できる WAV ファイルではありません。");
  EXPECT_EQ(Close(device), 0u);
}

// A file on a file system whose reads stall, as a network share's do: its reads past the first
// calls' wait until the test lets them go. Close returns while the reader waits on one.
TEST_F(SdlMediaTest, StopOverAStalledReadReturnsAtOnceAndTheRestEndsWhenTheReadDoes) {
#ifndef POM_STALL_FS
  GTEST_SKIP() << "built without libfuse";
#else
  const WaveFormat f{2, 48000, 16};
  WriteTone("source.wav", f, 10);
  // The header and about a second read at once; the reads after them stall.
  StalledShare share(POM_STALL_FS, dir.File("source.wav"), 44 + 3 * 65536, dir.File("share"));
  if (!share.Mounted()) GTEST_SKIP() << "the file system does not mount here";

  MCIDEVICEID device = 0;
  ASSERT_EQ(Open(share.Path(), &device), 0u);
  ASSERT_EQ(Play(device), 0u);
  ASSERT_TRUE(share.WaitForStall(kGiveUp)) << "no read stalled";
  // Let go, or the test process could not even end, a thread of it waiting in the kernel.
  EXPECT_LT(TimedClose(device,
                       [&] {
                         share.Release();
                         kill(share.Id(), SIGTERM);
                       }),
            kCloseBound);
  // The play's thread closes the output while the read still stalls.
  EXPECT_TRUE(PumpUntilQuiet()) << "the output waited for the read";
  EXPECT_TRUE(share.Stalled());

  share.Release();
  PumpPosted();
  EXPECT_TRUE(window.notices.empty());
#endif
}

// The same share stalled at its first byte, as one that has gone away: the header cannot be
// read, and still Open, Play and Close return at once. When the read comes back, what it finds
// (here not a WAV file) is not told of the device closed since.
TEST_F(SdlMediaTest, OpenPlayAndCloseReturnAtOnceWhileTheHeaderReadStalls) {
#ifndef POM_STALL_FS
  GTEST_SKIP() << "built without libfuse";
#else
  pom::headless::HeadlessBackend ui;
  const WaveFormat f{2, 48000, 16};
  dir.Write("source.wav", Samples(f, 0.5));
  StalledShare share(POM_STALL_FS, dir.File("source.wav"), 0, dir.File("share"));
  if (!share.Mounted()) GTEST_SKIP() << "the file system does not mount here";
  const auto onHang = [&] {
    share.Release();
    kill(share.Id(), SIGTERM);
  };

  MCIDEVICEID device = 0;
  EXPECT_LT(Timed(
                "Open", [&] { return Open(share.Path(), &device); }, onHang),
            kCloseBound);
  ASSERT_NE(device, 0u);
  ASSERT_TRUE(share.WaitForStall(kGiveUp)) << "the header was not read";
  EXPECT_LT(Timed(
                "Play", [&] { return Play(device); }, onHang),
            kCloseBound);
  PumpPosted();
  EXPECT_EQ(media.OutputsOpen(), 1) << "the play gave up waiting for the header";
  EXPECT_LT(TimedClose(device, onHang), kCloseBound);
  EXPECT_TRUE(PumpUntilQuiet()) << "the play waited for the header after Close";
  EXPECT_TRUE(share.Stalled());

  share.Release();
  // The read comes back within milliseconds; its failure must not reach the user.
  std::this_thread::sleep_for(100ms);
  PumpPosted();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(window.notices.empty());
#endif
}

// A header without samples decodes to no sample buffer at all; its output must still stop on
// Close, or the audio thread goes on reading the freed device.
TEST_F(SdlMediaTest, CloseStopsTheOutputOfASoundWithoutSamples) {
  const WaveFormat f{2, 48000, 16};
  dir.Write("quiet.wav", WaveFile(f, ""));
  MCIDEVICEID device = 0;
  ASSERT_NO_FATAL_FAILURE(OpenAndPlay("quiet.wav", &device));
  ASSERT_TRUE(WaitForOutput(1)) << "the output never started";

  ASSERT_EQ(Close(device), 0u);
  ASSERT_TRUE(PumpUntilQuiet()) << "the output stayed open after Close";
  const std::uintmax_t atClose = OutputSize();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(OutputSize(), atClose) << "the output went on after its close";
}

TEST_F(SdlMediaTest, ADeviceClosesOnce) {
  WriteTone("tone.wav", {1, 8000, 8}, 0.1);
  MCIDEVICEID device = 0;
  ASSERT_EQ(Open(dir.File("tone.wav"), &device), 0u);
  EXPECT_EQ(Close(device), 0u);
  EXPECT_EQ(Close(device), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(Play(device), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(Text(MCIERR_INVALID_DEVICE_ID), "このデバイスは開かれていません。");
}

// --- Files that do not open ----------------------------------------------------------------

enum class Content { None, Wave, Garbage, Empty, RiffOnly, Folder };

struct OpenRow {
  const char* name;
  std::vector<std::pair<std::string, Content>> make;  // in order, folders before what they hold
  const char* path;
  MCIERROR error;
  const char* text;
  // Refused by its name, before anything is looked up; else the file is looked at on a thread
  // of its own, and the user is told once it is known.
  bool atOnce = false;
};

void PrintTo(const OpenRow& r, std::ostream* os) { *os << r.path << " -> " << r.error; }

class OpenFails : public SdlMediaTest, public ::testing::WithParamInterface<OpenRow> {};

// A file that does not play is told in one box with its code's text, and a play of it fails with
// its notice and opens no output; the device it was opened as closes without a box.
TEST_P(OpenFails, WithItsOwnCodeAndText) {
  const OpenRow& row = GetParam();
  pom::headless::HeadlessBackend ui;
  const WaveFormat f{1, 8000, 8};
  for (const auto& [name, content] : row.make) {
    switch (content) {
      case Content::None:
        break;
      case Content::Wave:
        dir.Write(name, WaveFile(f, Samples(f, 0.05)));
        break;
      case Content::Garbage:
        dir.Write(name, Samples(f, 0.5));
        break;
      case Content::Empty:
        dir.Write(name, "");
        break;
      case Content::RiffOnly:
        dir.Write(name, std::string("RIFF\x04\0\0\0WAVE", 12));
        break;
      case Content::Folder:
        std::filesystem::create_directory(dir.File(name));
        break;
    }
  }
  EXPECT_EQ(Text(row.error), row.text);
  MCIDEVICEID device = 0;
  const MCIERROR opened = Open(dir.File(row.path), &device);
  if (row.atOnce) {
    EXPECT_EQ(opened, row.error);
    EXPECT_EQ(device, 0u);
    return;
  }
  ASSERT_EQ(opened, 0u) << "waited for the file on this thread";
  ASSERT_NE(device, 0u);
  ui.AnswerBox();
  ASSERT_EQ(Play(device), 0u);
  ASSERT_TRUE(MciClient::PumpUntil([&] { return !ui.boxes.empty() && !window.notices.empty(); }, kGiveUp))
      << ui.boxes.size() << " boxes, " << window.notices.size() << " notices";
  EXPECT_EQ(ui.boxes[0].text, row.text);
  EXPECT_EQ(window.notices[0], std::make_pair(MCI_NOTIFY_FAILURE, static_cast<LPARAM>(device)));
  EXPECT_TRUE(PumpUntilQuiet()) << "the play's thread did not end";
  EXPECT_EQ(OutputSize(), 0u) << "an output opened";
  EXPECT_EQ(Close(device), 0u);
  PumpPosted();
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(window.notices.size(), 1u);
}

const char* const kNoDevice = "この拡張子のファイルを再生するデバイスがありません。";
const char* const kNotFound = "ファイルが見つかりません。";
const char* const kNotPlayable = "再生できる WAV ファイルではありません。";

INSTANTIATE_TEST_SUITE_P(
    Files, OpenFails,
    ::testing::Values(
        OpenRow{
            "UnknownExtension", {{"tone.mp3", Content::Wave}}, "tone.mp3", MCIERR_EXTENSION_NOT_FOUND, kNoDevice, true},
        OpenRow{"NoExtension", {{"tone", Content::Wave}}, "tone", MCIERR_EXTENSION_NOT_FOUND, kNoDevice, true},
        OpenRow{"ExtensionOnlyOnTheFolder",
                {{"sounds.wav", Content::Folder}, {"sounds.wav/tone", Content::Wave}},
                "sounds.wav/tone",
                MCIERR_EXTENSION_NOT_FOUND,
                kNoDevice,
                true},
        OpenRow{
            "ExtensionDecidesBeforeTheFileIsLookedFor", {}, "absent.mp3", MCIERR_EXTENSION_NOT_FOUND, kNoDevice, true},
        OpenRow{"MissingFile", {}, "absent.wav", MCIERR_FILE_NOT_FOUND, kNotFound},
        OpenRow{"MissingFolder", {}, "absent/tone.wav", MCIERR_FILE_NOT_FOUND, kNotFound},
        OpenRow{"Folder",
                {{"folder.wav", Content::Folder}},
                "folder.wav",
                pom::sdl::Code(pom::sdl::OutputError::NotAFile),
                "フォルダーなど、ファイルでないものは再生できません。"},
        OpenRow{"Garbage", {{"noise.wav", Content::Garbage}}, "noise.wav", MCIERR_INVALID_FILE, kNotPlayable},
        OpenRow{"EmptyFile", {{"empty.wav", Content::Empty}}, "empty.wav", MCIERR_INVALID_FILE, kNotPlayable},
        OpenRow{
            "HeaderWithoutFormat", {{"bare.wav", Content::RiffOnly}}, "bare.wav", MCIERR_INVALID_FILE, kNotPlayable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlMediaTest, UnreadableFileFailsToOpen) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  pom::headless::HeadlessBackend ui;
  WriteTone("locked.wav", {1, 8000, 8}, 0.05);
  ASSERT_EQ(chmod(dir.File("locked.wav").c_str(), 0), 0);
  MCIDEVICEID device = 0;
  ASSERT_EQ(Open(dir.File("locked.wav"), &device), 0u);
  ui.AnswerBox();
  ASSERT_TRUE(MciClient::PumpUntil([&] { return !ui.boxes.empty(); }, kGiveUp)) << "no box";
  EXPECT_EQ(ui.boxes[0].text, "ファイルを読み込めません。");
  EXPECT_EQ(Close(device), 0u);
}

// --- No audio output -------------------------------------------------------------------------

struct NoOutputRow {
  const char* name;
  const char* driver;
  const char* variable;  // set to where the output would be: prefix and a path in the test's directory
  const char* prefix;
  const char* path;
};

void PrintTo(const NoOutputRow& r, std::ostream* os) { *os << r.driver << " " << r.variable << "=" << r.path; }

class NoOutput : public SdlMediaTest, public ::testing::WithParamInterface<NoOutputRow> {
 protected:
  ~NoOutput() override { unsetenv(GetParam().variable); }
};

// Play returns before the output has started; when it cannot, the user gets one box with the
// output's text and the play's failure notice, and the device stays open until it is closed.
TEST_P(NoOutput, IsToldInABoxWithAClearTextAndTheDeviceStaysOpenUntilClosed) {
  const NoOutputRow& row = GetParam();
  pom::headless::HeadlessBackend ui;
  setenv("SDL_AUDIODRIVER", row.driver, 1);
  setenv(row.variable, (std::string(row.prefix) + dir.File(row.path)).c_str(), 1);
  WriteTone("tone.wav", {1, 8000, 16}, 0.05);
  MCIDEVICEID device = 0;
  ASSERT_EQ(Open(dir.File("tone.wav"), &device), 0u);
  ui.AnswerBox();
  ASSERT_EQ(Play(device), 0u);
  ASSERT_TRUE(MciClient::PumpUntil([&] { return !ui.boxes.empty(); }, kGiveUp)) << "no box";
  EXPECT_EQ(ui.boxes[0].text, "音声の出力先がありません。");
  EXPECT_EQ(ui.PendingSteps(), 0u) << "the box is not closed";
  ASSERT_TRUE(PumpUntilNotice());
  EXPECT_EQ(window.notices[0], std::make_pair(MCI_NOTIFY_FAILURE, static_cast<LPARAM>(device)));
  EXPECT_TRUE(PumpUntilQuiet()) << "the play's thread did not end";
  EXPECT_EQ(Close(device), 0u);
  PumpPosted();
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(window.notices.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, NoOutput,
    ::testing::Values(NoOutputRow{"DriverDoesNotStart", "no-such-driver", "SDL_DISKAUDIOFILE", "", "output.raw"},
                      NoOutputRow{"OutputDoesNotOpen", "disk", "SDL_DISKAUDIOFILE", "", "missing/output.raw"},
                      NoOutputRow{"NoPulseAudioServer", "pulseaudio", "PULSE_SERVER", "unix:", "no-server"},
                      NoOutputRow{"NoPipeWireServer", "pipewire", "PIPEWIRE_RUNTIME_DIR", "", "no-server"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sound server that takes the connection and then says nothing until it is let go, as one
// that hangs: Play and Stop both return at once while the output's start waits on it, and once
// the start has given up nothing is told and nothing is left.
TEST_F(SdlMediaTest, PlayAndStopReturnAtOnceWhileTheServerStallsTheStart) {
  pom::headless::HeadlessBackend ui;
  const std::string socketPath = dir.File("pulse");
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // The server: takes the connection and holds it silent until let go, or for kGiveUp at most,
  // so that a Play that waits on it comes back, late.
  std::mutex lock;
  std::condition_variable letGo;
  bool connected = false, released = false;
  std::thread server([&] {
    pollfd p{listener, POLLIN, 0};
    const int peer = poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kGiveUp).count())) == 1
                         ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)
                         : -1;
    std::unique_lock<std::mutex> hold(lock);
    connected = peer >= 0;
    letGo.notify_all();
    letGo.wait_for(hold, kGiveUp, [&] { return released; });
    if (peer >= 0) close(peer);
    close(listener);
  });
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
  WriteTone("tone.wav", {2, 48000, 16}, 1);
  MCIDEVICEID device = 0;
  ASSERT_EQ(Open(dir.File("tone.wav"), &device), 0u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Play(device), 0u);
  const std::chrono::duration<double, std::milli> play = std::chrono::steady_clock::now() - start;
  {
    std::unique_lock<std::mutex> hold(lock);
    letGo.wait_for(hold, kGiveUp, [&] { return connected; });
    EXPECT_TRUE(connected) << "the output's start never reached the server";
  }
  const auto stop = TimedClose(device);
  {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
  }
  letGo.notify_all();
  server.join();
  unsetenv("PULSE_SERVER");
  EXPECT_LT(play, kCloseBound) << "Play waited on the server";
  EXPECT_LT(stop, kCloseBound) << "Stop waited on the server";
  EXPECT_TRUE(PumpUntilQuiet()) << "the start did not end once the server let go";
  PumpPosted();
  EXPECT_TRUE(ui.boxes.empty()) << "a stopped sound's failure was told";
  EXPECT_TRUE(window.notices.empty());
}

// --- The rest ------------------------------------------------------------------------------

TEST_F(SdlMediaTest, LeavesSignalHandlingToTheProgram) {
  WriteTone("tone.wav", {1, 8000, 8}, 0.05);
  MCIDEVICEID device = 0;
  ASSERT_NO_FATAL_FAILURE(OpenAndPlay("tone.wav", &device));
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal;
  }
  EXPECT_EQ(Close(device), 0u);
}

// Most days no sound plays for hours, so the libraries are not part of the program's start:
// libsndfile comes with the first WAV file, SDL with the first play. The check runs in a fresh
// process, where nothing has loaded them yet.
TEST_F(SdlMediaTest, TheLibrariesAreLoadedByTheFirstSoundNotBefore) {
  if (RanInAFreshProcess()) return;
  WriteTone("tone.wav", {1, 8000, 8}, 0.05);
  dir.Write("tone.mp3", "ID3");
  pom::headless::HeadlessBackend ui;
  MCIDEVICEID device = 0;
  ASSERT_FALSE(pom::sdl::SdlLoaded() || pom::sdl::SndfileLoaded()) << "loaded before any file";
  // Refused before anything is decoded: once its box is up, the file has been looked for.
  ui.AnswerBox();
  EXPECT_EQ(Open(dir.File("missing.wav"), &device), 0u);
  EXPECT_TRUE(MciClient::PumpUntil([&] { return !ui.boxes.empty(); }, kGiveUp)) << "no box for a missing file";
  EXPECT_EQ(Open(dir.File("tone.mp3"), &device), MCIERR_EXTENSION_NOT_FOUND);
  EXPECT_FALSE(pom::sdl::SdlLoaded() || pom::sdl::SndfileLoaded()) << "loaded by files that are refused";
  ASSERT_EQ(Open(dir.File("tone.wav"), &device), 0u);
  EXPECT_TRUE(MciClient::PumpUntil([] { return pom::sdl::SndfileLoaded(); }, kGiveUp))
      << "libsndfile not loaded by an open";
  EXPECT_FALSE(pom::sdl::SdlLoaded()) << "SDL loaded by an open";
  EXPECT_EQ(Play(device), 0u);
  EXPECT_TRUE(pom::sdl::SdlLoaded()) << "SDL not loaded by a play";
  EXPECT_EQ(Close(device), 0u);
}

TEST_F(SdlMediaTest, TextsAreInTheProgramsCodePageAndUnknownCodesHaveNone) {
  char buffer[256];
  EXPECT_FALSE(mciGetErrorString(0x7FFF, buffer, sizeof buffer));
  _setmbcp(CP_SHIFT_JIS);
  ASSERT_TRUE(mciGetErrorString(MCIERR_FILE_NOT_FOUND, buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), Utf8ToMultiByte(kNotFound, CP_SHIFT_JIS));
  _setmbcp(CP_UTF8);
}

}  // namespace
