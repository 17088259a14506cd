// Sound through real sound servers, each started by its test with a null sink whose monitor
// parec records: PulseAudio, and PipeWire (with wireplumber and pipewire-pulse) reached through
// SDL's PulseAudio driver and through its PipeWire driver. Every encoding of the table, the
// stream's names and role (the desktop's volume for system sounds leaves it alone), Stop (also
// while the file's read stalls), a server that dies, the fold of files to stereo and mono sinks,
// and the built program's alarm. What reached the sink is compared with the file by its loudness
// envelope (the server resamples and mixes); after the end no stream and no client of the player
// is left on the server, while the device stays open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "tests/e2e/pulse_server.h"
#include "tests/support/encoding_fixture.h"
#include "tests/support/roles.h"
#include "tests/support/stalled_share.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

struct ServerRow {
  const char* name;
  PulseServer::Kind kind;
  const char* driver;  // SDL's
};

void PrintTo(const ServerRow& r, std::ostream* os) { *os << r.name << " through SDL's " << r.driver << " driver"; }

const ServerRow kServers[] = {
    {"PulseAudio", PulseServer::Kind::PulseAudio, "pulseaudio"},
    {"PipeWireThroughPulseAudioDriver", PulseServer::Kind::PipeWire, "pulseaudio"},
    {"PipeWire", PulseServer::Kind::PipeWire, "pipewire"},
};

std::string ServerName(const ::testing::TestParamInfo<ServerRow>& info) { return info.param.name; }

// What a listener lets pass on a busy machine: a tenth of a second of short gaps in the second
// of the sound. Silence, a longer cut end or a wrong rate lose more; wrong channels change the level.
constexpr std::size_t kDropoutsAllowed = 10;

// Waits until the recording holds the sound; the best match found by then.
EnvelopeMatch WaitForTheSound(const PulseServer& server, std::chrono::milliseconds timeout) {
  const auto expected = SourceEnvelope();
  const auto end = std::chrono::steady_clock::now() + timeout;
  EnvelopeMatch match;
  do {
    const auto mono = Mono(server.Recorded(), server.Channels(), false);
    match = FindEnvelopeIn(expected, mono, PulseServer::kRate);
    const std::size_t windows = mono.size() / static_cast<std::size_t>(PulseServer::kRate / 100);
    if (match.heardCorrelation > 0.9 && match.dropouts <= kDropoutsAllowed && match.at + expected.size() <= windows) {
      break;
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return match;
}

// What the sink got of the table's sound against the file, printed; it was heard whole and at
// its level.
void ExpectTheSound(const EnvelopeMatch& match) {
  std::cout << "heard: correlation " << match.heardCorrelation << " (" << match.correlation << " with the gaps), "
            << match.dropouts << " windows of 10 ms lost\n";
  EXPECT_GT(match.heardCorrelation, 0.9) << "the sink did not get the sound; level " << match.level << " at "
                                         << match.at;
  EXPECT_LE(match.dropouts, kDropoutsAllowed) << "the sound stuttered or was cut";
  EXPECT_GT(match.level, 0.7) << "too quiet";
  EXPECT_LT(match.level, 1.4) << "too loud";
}

// --- The encodings table, on each server --------------------------------------------------

using ServerAndEncoding = std::tuple<ServerRow, EncodingRow>;

class EncodingsOnEachServer : public ::testing::TestWithParam<ServerAndEncoding>, protected EncodingPlayer {
 protected:
  EncodingsOnEachServer() : server(std::get<0>(GetParam()).kind, std::get<0>(GetParam()).driver) {
    server.UseInThisProcess();
  }
  ~EncodingsOnEachServer() override {
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_RUNTIME_DIR");
  }

  PulseServer server;
};

TEST_P(EncodingsOnEachServer, ReachTheSinkAndLeaveNothingOnTheServerAfterTheEnd) {
  server.StartRecording();
  MCIDEVICEID device = 0;
  // The output starts on a thread of its own once Play has returned.
  ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(std::get<1>(GetParam()), &device, [&] {
    EXPECT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").size() == 1; }, kGiveUp))
        << "no stream while it plays";
  }));

  // The device is still open; the server has nothing of it.
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").empty(); }, 5s))
      << Joined(server.List("sink-inputs"));
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.OtherClients().empty(); }, 5s)) << Joined(server.OtherClients());
  ExpectTheSound(WaitForTheSound(server, 10s));
  EXPECT_EQ(MciClient::Close(device), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, EncodingsOnEachServer,
                         ::testing::Combine(::testing::ValuesIn(kServers), ::testing::ValuesIn(kEncodings)),
                         [](const ::testing::TestParamInfo<ServerAndEncoding>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// --- One sound on each server, in this process ------------------------------------------------

// A server with its sink, the media output in this process, a folder for the files and a client.
class SoundOnServer {
 protected:
  explicit SoundOnServer(const ServerRow& row, int sinkChannels = 2) : server(row.kind, row.driver, sinkChannels) {
    _setmbcp(CP_UTF8);
    server.UseInThisProcess();
    pom::SetMediaBackend(&media);
  }
  ~SoundOnServer() {
    pom::SetMediaBackend(nullptr);
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    unsetenv("SDL_AUDIODRIVER");
  }

  // Writes a 48 kHz 16-bit file of a 440 Hz tone, channel c at frame i at level(c, i); its path.
  std::string WriteSound(const std::string& name, int channels, double seconds,
                         const std::function<double(int, int)>& level) {
    const int frames = static_cast<int>(kFileRate * seconds);
    std::string samples;
    samples.reserve(static_cast<std::size_t>(frames * channels * 2));
    for (int i = 0; i < frames; ++i) {
      const double tone = std::sin(2 * M_PI * 440 * i / kFileRate);
      for (int c = 0; c < channels; ++c) {
        const auto v = static_cast<std::int16_t>(std::lround(32767 * level(c, i) * tone));
        samples += static_cast<char>(v & 0xFF);
        samples += static_cast<char>((v >> 8) & 0xFF);
      }
    }
    dir.Write(name, WaveFile({channels, kFileRate, 16}, samples));
    return dir.File(name);
  }
  // A file of the tone at the level on every channel; its path.
  std::string WriteTone(const std::string& name, int channels, double level, double seconds) {
    return WriteSound(name, channels, seconds, [level](int, int) { return level; });
  }

  static constexpr int kFileRate = 48000;
  // Only a fault waits this long.
  static constexpr std::chrono::seconds kGiveUp{10};

  PulseServer server;
  TempDir dir;
  pom::sdl::SdlMedia media;
  MciClient client;
};

class OnEachServer : public ::testing::TestWithParam<ServerRow>, protected SoundOnServer {
 protected:
  OnEachServer() : SoundOnServer(GetParam()) {}
};

// A user tells the alarm's stream from any other in sound settings and mixers by its name and
// icon; Stop takes it off the server at once and leaves no client there.
TEST_P(OnEachServer, TheStreamIsNamedAndStopTakesItOff) {
  const std::string path = WriteTone("bell.wav", 2, 0.5, 5);
  MCIDEVICEID device = 0;
  ASSERT_EQ(client.Open(path, &device), 0u);
  ASSERT_EQ(client.Play(device), 0u);
  ASSERT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").size() == 1; }, kGiveUp))
      << "no stream while it plays";
  const std::string streams = server.Describe("sink-inputs");
  EXPECT_NE(streams.find("media.name = \"Alarm\""), std::string::npos) << streams;
  EXPECT_NE(streams.find("application.name = \"Pom\""), std::string::npos) << streams;
  EXPECT_NE(streams.find("application.icon_name = \"pom\""), std::string::npos) << streams;
  // Its own role: not "event", whose volume is the desktop's slider for system sounds.
  EXPECT_NE(streams.find("media.role = \"alarm\""), std::string::npos) << streams;

  EXPECT_EQ(MciClient::Close(device), 0u);
  // Generous for a loaded machine; a stream that waits for the sound's end stays 5 s.
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").empty(); }, 3s))
      << Joined(server.List("sink-inputs"));
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.OtherClients().empty(); }, 3s)) << Joined(server.OtherClients());
}

struct Heard {
  double rms = 0;                // of the loud part, over every channel
  std::vector<double> channels;  // the same, each channel
  double peak = 0;
  double atFull = 0;  // the share of samples at full scale: clipping
};

// The loudness of what the sink got where it was loud, and how much of it was cut at full scale.
Heard Listen(const std::string& recorded, int channels) {
  std::vector<std::int16_t> samples(recorded.size() / 2);
  std::memcpy(samples.data(), recorded.data(), samples.size() * 2);
  // The tone's part: the 10 ms windows louder than a tenth of full scale.
  const std::size_t window = static_cast<std::size_t>(PulseServer::kRate / 100 * channels);
  double sum = 0;
  std::vector<double> each(static_cast<std::size_t>(channels));
  std::size_t n = 0, full = 0;
  Heard h;
  for (std::size_t start = 0; start + window <= samples.size(); start += window) {
    double w = 0;
    for (std::size_t i = start; i < start + window; ++i) w += static_cast<double>(samples[i]) * samples[i];
    if (std::sqrt(w / static_cast<double>(window)) < 3276.7) continue;
    sum += w;
    n += window;
    for (std::size_t i = start; i < start + window; ++i) {
      const int v = std::abs(static_cast<int>(samples[i]));
      full += v >= 32700;
      h.peak = std::max(h.peak, v / 32768.0);
      each[i % static_cast<std::size_t>(channels)] += static_cast<double>(samples[i]) * samples[i];
    }
  }
  if (n > 0) {
    h.rms = std::sqrt(sum / static_cast<double>(n)) / 32768.0;
    h.atFull = static_cast<double>(full) / static_cast<double>(n);
    for (double e : each) h.channels.push_back(std::sqrt(e * channels / static_cast<double>(n)) / 32768.0);
  }
  return h;
}

// Plays the file to its end on the recorded sink; what the sink got, as parec recorded it.
std::string PlayAndRecord(PulseServer& server, MciClient& client, pom::sdl::SdlMedia& media, const std::string& path,
                          double seconds) {
  server.StartRecording();
  MCIDEVICEID device = 0;
  EXPECT_EQ(client.Open(path, &device), 0u);
  EXPECT_EQ(client.Play(device), 0u);
  EXPECT_TRUE(client.PumpUntilNotice(std::chrono::seconds(10) + std::chrono::milliseconds(int(seconds * 1000))));
  EXPECT_TRUE(MciClient::PumpUntil([&] { return media.OutputsOpen() == 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").empty(); }, std::chrono::seconds(5)));
  MciClient::Close(device);
  client.window.notices.clear();
  const std::string recorded = server.Recorded();
  server.StopRecording();
  return recorded;
}

Heard PlayAndListen(PulseServer& server, MciClient& client, pom::sdl::SdlMedia& media, const std::string& path,
                    double seconds) {
  return Listen(PlayAndRecord(server, client, media, path, seconds), server.Channels());
}

double Decibels(double level, double reference) { return 20 * std::log10(level / reference); }

// The loud stretch of the recording, in seconds from its start: where it begins and ends; -1 for
// both when nothing there is loud.
std::pair<double, double> LoudStretch(const std::string& recorded, int channels, double from = 0) {
  const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
  const std::size_t frames = recorded.size() / frameBytes;
  double first = -1, last = -1;
  for (auto i = static_cast<std::size_t>(from * PulseServer::kRate); i < frames; ++i) {
    std::int16_t v;
    std::memcpy(&v, recorded.data() + i * frameBytes, 2);
    if (std::abs(static_cast<int>(v)) < 3276) continue;
    if (first < 0) first = static_cast<double>(i) / PulseServer::kRate;
    last = static_cast<double>(i) / PulseServer::kRate;
  }
  return {first, last};
}

// When the sink played what parec has recorded. The recorder hands it on in pieces, a little late:
// the look that found the most recorded for its time tells best.
class RecordingClock {
 public:
  using Clock = std::chrono::steady_clock;
  // Right after the recording started.
  explicit RecordingClock(const PulseServer& server) : m_server(server), m_start(Clock::now()) {}
  void Look() {
    const double bytesPerSecond = 2.0 * m_server.Channels() * PulseServer::kRate;
    const double recorded = static_cast<double>(m_server.Recorded().size()) / bytesPerSecond;
    m_lag = std::min(m_lag, Seconds(Clock::now()) - recorded);
  }
  // Looks for a while longer, as the recorder catches up.
  void LookFor(std::chrono::milliseconds time) {
    const Clock::time_point end = Clock::now() + time;
    while (Clock::now() < end) {
      Look();
      std::this_thread::sleep_for(5ms);
    }
  }
  // Where in the recording the sink was at t, in seconds.
  double At(Clock::time_point t) const { return Seconds(t) - m_lag; }

 private:
  double Seconds(Clock::time_point t) const { return std::chrono::duration<double>(t - m_start).count(); }

  const PulseServer& m_server;
  Clock::time_point m_start;
  double m_lag = 1e9;
};

// Waits until the recording holds the tone and then a stretch of silence after it; false if it
// does not in time.
bool WaitForToneThenSilence(const PulseServer& server, double silence, std::chrono::milliseconds timeout) {
  const double bytesPerSecond = 2.0 * server.Channels() * PulseServer::kRate;
  return MciClient::PumpUntil(
      [&] {
        const std::string recorded = server.Recorded();
        const auto [first, last] = LoudStretch(recorded, server.Channels());
        return first >= 0 && static_cast<double>(recorded.size()) / bytesPerSecond - last > silence;
      },
      timeout);
}

// The whole sound is heard, its end not cut by the close; the stream then leaves the server soon
// and the end notice follows (printed: how long after the last sample was played each came).
TEST_P(OnEachServer, TheWholeSoundIsHeardAndTheStreamLeavesAfterIt) {
  using Clock = std::chrono::steady_clock;
  const std::string path = WriteTone("bell.wav", 2, 0.5, 1);
  server.StartRecording();
  RecordingClock clock(server);
  MCIDEVICEID device = 0;
  ASSERT_EQ(client.Open(path, &device), 0u);
  ASSERT_EQ(client.Play(device), 0u);
  ASSERT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").size() == 1; }, kGiveUp));
  Clock::time_point gone, noticed;
  ASSERT_TRUE(MciClient::PumpUntil(
      [&] {
        clock.Look();
        if (noticed == Clock::time_point{} && !client.window.notices.empty()) noticed = Clock::now();
        if (!server.List("sink-inputs").empty()) return false;
        gone = Clock::now();
        return true;
      },
      kGiveUp))
      << "the stream stayed";
  ASSERT_TRUE(MciClient::PumpUntil(
      [&] {
        clock.Look();
        if (noticed == Clock::time_point{} && !client.window.notices.empty()) noticed = Clock::now();
        return noticed != Clock::time_point{};
      },
      kGiveUp))
      << "no completion notice";
  clock.LookFor(200ms);
  // The recorder hands on what the sink played in pieces, later on a busy machine: the tail is
  // looked at once silence has come after it.
  ASSERT_TRUE(WaitForToneThenSilence(server, 0.3, kGiveUp)) << "no sound, or no silence after it";
  const auto [first, last] = LoudStretch(server.Recorded(), server.Channels());
  ASSERT_GE(first, 0) << "nothing reached the sink";
  EXPECT_GT(last - first, 0.98) << "the end was cut";
  EXPECT_LT(last - first, 1.02) << "longer than the sound";
  const auto after = [&](Clock::time_point t) { return clock.At(t) - last; };
  std::printf("the stream left %.3f s after the last sample was played, the notice came %.3f s after it\n", after(gone),
              after(noticed));
  RecordProperty("stream_left_after_seconds", std::to_string(after(gone)));
  RecordProperty("notice_after_seconds", std::to_string(after(noticed)));
  // Only a stream kept for a reason no longer there stays this long.
  EXPECT_LT(after(gone), 1.0) << "the stream stayed long after the end";
  EXPECT_EQ(MciClient::Close(device), 0u);
}

// Stopped right after Play, while its output is still starting or has just started: nothing of
// it is left on the server, and nothing is told.
TEST_P(OnEachServer, StopWhileTheOutputStartsLeavesNothingOnTheServer) {
  const std::string path = WriteTone("bell.wav", 2, 0.5, 5);
  // The stop comes at different points of the start, which takes milliseconds to tens of them.
  for (const auto delay : {0ms, 2ms, 5ms, 10ms, 20ms, 40ms}) {
    MCIDEVICEID device = 0;
    ASSERT_EQ(client.Open(path, &device), 0u);
    ASSERT_EQ(client.Play(device), 0u);
    std::this_thread::sleep_for(delay);
    EXPECT_EQ(MciClient::Close(device), 0u);
  }
  EXPECT_TRUE(MciClient::PumpUntil([&] { return media.OutputsOpen() == 0; }, kGiveUp)) << "a play's thread stayed";
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").empty(); }, 3s))
      << Joined(server.List("sink-inputs"));
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.OtherClients().empty(); }, 3s)) << Joined(server.OtherClients());
  EXPECT_TRUE(client.window.notices.empty());
}

// Stop while the tone plays: the sink falls silent and the stream leaves the server, and nothing
// of the sound comes later. Printed: how long after Stop the sink still got the sound (what the
// server held by then), and when the stream left.
TEST_P(OnEachServer, StopSilencesTheSinkAndNothingOfTheSoundComesAfter) {
  using Clock = std::chrono::steady_clock;
  const std::string path = WriteTone("bell.wav", 2, 0.5, 5);
  server.StartRecording();
  RecordingClock clock(server);
  MCIDEVICEID device = 0;
  ASSERT_EQ(client.Open(path, &device), 0u);
  ASSERT_EQ(client.Play(device), 0u);
  // Half a second of it heard.
  ASSERT_TRUE(MciClient::PumpUntil(
      [&] {
        clock.Look();
        const auto [first, last] = LoudStretch(server.Recorded(), server.Channels());
        return first >= 0 && last - first > 0.5;
      },
      kGiveUp))
      << "the sound did not reach the sink";
  const Clock::time_point stop = Clock::now();
  EXPECT_EQ(MciClient::Close(device), 0u);
  Clock::time_point gone;
  EXPECT_TRUE(MciClient::PumpUntil(
      [&] {
        clock.Look();
        if (!server.List("sink-inputs").empty()) return false;
        gone = Clock::now();
        return true;
      },
      3s))
      << Joined(server.List("sink-inputs"));
  // What the sink got until well after the stream left.
  clock.LookFor(200ms);
  ASSERT_TRUE(WaitForToneThenSilence(server, 1.0, kGiveUp)) << "the sink did not fall silent";
  const std::string recorded = server.Recorded();
  const double stopAt = clock.At(stop);
  const auto [first, last] = LoudStretch(recorded, server.Channels());
  std::printf("after Stop the sink got %.3f s more of the sound; the stream left %.3f s after Stop\n", last - stopAt,
              std::chrono::duration<double>(gone - stop).count());
  RecordProperty("heard_after_stop_seconds", std::to_string(last - stopAt));
  RecordProperty("stream_left_after_stop_seconds", std::to_string(std::chrono::duration<double>(gone - stop).count()));
  EXPECT_LT(last - first, 4.0) << "the sound played on after Stop";
  EXPECT_TRUE(client.window.notices.empty());
}

// Stop while the file's read stalls (a network share): the stream leaves the server while the read
// still waits, and when it comes back, nothing of what it brings is heard.
TEST_P(OnEachServer, StopDuringAStalledReadTakesTheStreamOffAndNothingIsHeardAfter) {
#ifndef POM_STALL_FS
  GTEST_SKIP() << "built without libfuse";
#else
  WriteTone("source.wav", 2, 0.5, 10);
  // The header and about a second of the sound come at once, the rest stalls.
  StalledShare share(POM_STALL_FS, dir.File("source.wav"), 44 + 3 * 65536, dir.File("share"));
  if (!share.Mounted()) GTEST_SKIP() << "the file system does not mount here";
  server.StartRecording();
  MCIDEVICEID device = 0;
  ASSERT_EQ(client.Open(share.Path(), &device), 0u);
  ASSERT_EQ(client.Play(device), 0u);
  ASSERT_TRUE(share.WaitForStall(kGiveUp)) << "no read stalled";
  // All that was read has been heard: the sink is silent while the read waits.
  ASSERT_TRUE(WaitForToneThenSilence(server, 0.3, kGiveUp)) << "the sound did not reach the sink";
  const std::size_t silentFrom = server.Recorded().size();
  const auto stop = std::chrono::steady_clock::now();
  EXPECT_EQ(MciClient::Close(device), 0u);
  const bool gone = MciClient::PumpUntil([&] { return server.List("sink-inputs").empty(); }, 5s);
  std::printf("the stream left %.3f s after Stop, the read still stalled\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count());
  EXPECT_TRUE(gone) << "the stream stayed while the read stalled: " << Joined(server.List("sink-inputs"));

  share.Release();
  EXPECT_TRUE(MciClient::PumpUntil([&] { return media.OutputsOpen() == 0; }, kGiveUp));
  // What the read brought back would reach the sink within a moment: a second recorded after.
  const std::size_t second = static_cast<std::size_t>(2 * server.Channels() * PulseServer::kRate);
  ASSERT_TRUE(MciClient::PumpUntil([&] { return server.Recorded().size() > silentFrom + second; }, kGiveUp));
  const std::string recorded = server.Recorded();
  const double from = static_cast<double>(silentFrom) / (2.0 * server.Channels() * PulseServer::kRate);
  const auto [first, last] = LoudStretch(recorded, server.Channels(), from);
  EXPECT_LT(first, 0) << "heard " << (last - first) << " s of the sound " << (first - from) << " s after Stop";
  EXPECT_TRUE(client.window.notices.empty());
#endif
}

// The sound server dies in the middle of a long sound: the play ends with its failure notice,
// without reading on into nothing, and once a server is back the next sound reaches it.
TEST_P(OnEachServer, AServerThatDiesEndsThePlayAndTheNextPlaysOnTheNewOne) {
  // Far longer than any wait here: only a play that ends with its server ends in time.
  const std::string path = WriteTone("long.wav", 2, 0.5, 60);
  server.StartRecording();
  MCIDEVICEID device = 0;
  ASSERT_EQ(client.Open(path, &device), 0u);
  ASSERT_EQ(client.Play(device), 0u);
  // Playing, well past the output's start.
  ASSERT_TRUE(MciClient::PumpUntil(
      [&] {
        const auto [first, last] = LoudStretch(server.Recorded(), server.Channels());
        return first >= 0 && last - first > 0.3;
      },
      kGiveUp))
      << "the sound did not reach the sink";
  const auto killed = std::chrono::steady_clock::now();
  server.Kill();
  EXPECT_TRUE(MciClient::PumpUntil([&] { return !client.window.notices.empty() && media.OutputsOpen() == 0; }, kGiveUp))
      << "the play went on without its server";
  std::printf("the play ended %.3f s after its server died\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());
  ASSERT_EQ(client.window.notices.size(), 1u);
  EXPECT_EQ(client.window.notices[0], std::make_pair(MCI_NOTIFY_FAILURE, static_cast<LPARAM>(device)));
  EXPECT_EQ(MciClient::Close(device), 0u);
  client.window.notices.clear();

  server.Restart();
  const Heard heard = PlayAndListen(server, client, media, WriteTone("bell.wav", 2, 0.5, 1), 1);
  EXPECT_LT(std::abs(Decibels(heard.rms, 0.5 / std::sqrt(2.0))), 1.0) << "the next sound: " << heard.rms;
}

INSTANTIATE_TEST_SUITE_P(Servers, OnEachServer, ::testing::ValuesIn(kServers), ServerName);

// --- The output's channels -------------------------------------------------------------

struct SinkRow {
  const char* name;
  int channels;
};

void PrintTo(const SinkRow& r, std::ostream* os) { *os << r.name; }

const SinkRow kSinks[] = {{"StereoSink", 2}, {"MonoSink", 1}};

using ServerAndSink = std::tuple<ServerRow, SinkRow>;

class OnEachSink : public ::testing::TestWithParam<ServerAndSink>, protected SoundOnServer {
 protected:
  OnEachSink() : SoundOnServer(std::get<0>(GetParam()), std::get<1>(GetParam()).channels) {}
  int SinkChannels() const { return std::get<1>(GetParam()).channels; }
};

constexpr double kMinus3dB = 0.70710678;

// What each channel of a file gives the left and the right of a stereo sink: the usual downmix
// of the layout WAV files have for their channel count (front left and right, centre, low
// frequency, back left and right, side left and right); a mono sink gets the mean of the two.
struct LayoutRow {
  const char* name;
  int channels;
  std::vector<std::pair<double, double>> gains;
};

const LayoutRow kLayouts[] = {
    {"mono", 1, {{1, 1}}},
    {"stereo", 2, {{1, 0}, {0, 1}}},
    {"5.1", 6, {{1, 0}, {0, 1}, {kMinus3dB, kMinus3dB}, {0, 0}, {kMinus3dB, 0}, {0, kMinus3dB}}},
    {"7.1",
     8,
     {{1, 0}, {0, 1}, {kMinus3dB, kMinus3dB}, {0, 0}, {kMinus3dB, 0}, {0, kMinus3dB}, {kMinus3dB, 0}, {0, kMinus3dB}}},
};

// Each channel of a mono, stereo, 5.1 and 7.1 file sounds alone in a slot of its own: on the sink,
// each slot comes with the gains of the usual downmix (printed: the table of what came).
TEST_P(OnEachSink, EachChannelOfAFileReachesTheSinkWithTheUsualGains) {
  constexpr double kLevel = 0.5;
  constexpr double kSlot = 0.3, kGap = 0.1;
  const int slotFrames = static_cast<int>(kSlot * kFileRate);
  const int stepFrames = static_cast<int>((kSlot + kGap) * kFileRate);
  const double rms = kLevel / std::sqrt(2.0);
  for (const LayoutRow& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string path =
        WriteSound(std::string(layout.name) + ".wav", layout.channels, layout.channels * (kSlot + kGap),
                   [&](int c, int i) { return i / stepFrames == c && i % stepFrames < slotFrames ? kLevel : 0.0; });
    const std::string recorded = PlayAndRecord(server, client, media, path, layout.channels * (kSlot + kGap));
    const int sink = SinkChannels();
    const auto frames = recorded.size() / (2 * static_cast<std::size_t>(sink));
    auto sample = [&](std::size_t frame, int channel) {
      std::int16_t v;
      std::memcpy(
          &v, recorded.data() + (frame * static_cast<std::size_t>(sink) + static_cast<std::size_t>(channel)) * 2, 2);
      return static_cast<double>(v) / 32768.0;
    };
    // The front left of every layout reaches every sink first: where the file starts.
    std::size_t onset = 0;
    while (onset < frames && std::abs(sample(onset, 0)) < 0.05) ++onset;
    ASSERT_LT(onset, frames) << "nothing reached the sink";
    std::string table = std::string(layout.name) + " on the " + std::get<1>(GetParam()).name + ":";
    for (int c = 0; c < layout.channels; ++c) {
      // The middle half of the slot, clear of its edges.
      const double at = static_cast<double>(onset) + (c * (kSlot + kGap) + kSlot / 4) * PulseServer::kRate;
      const auto from = static_cast<std::size_t>(at);
      const auto to = static_cast<std::size_t>(at + kSlot / 2 * PulseServer::kRate);
      ASSERT_LE(to, frames) << "the recording ends early";
      table += " [";
      for (int o = 0; o < sink; ++o) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += sample(i, o) * sample(i, o);
        const double gain = std::sqrt(sum / static_cast<double>(to - from)) / rms;
        const auto& [left, right] = layout.gains[static_cast<std::size_t>(c)];
        const double expected = sink == 1 ? (left + right) / 2 : (o == 0 ? left : right);
        char text[16];
        std::snprintf(text, sizeof text, "%s%.2f", o == 0 ? "" : " ", gain);
        table += text;
        if (expected == 0) {
          EXPECT_LT(gain, 0.03) << "channel " << c << " reached output channel " << o;
        } else {
          EXPECT_LT(std::abs(Decibels(gain, expected)), 1.0)
              << "channel " << c << " on output channel " << o << ": " << gain << " for " << expected;
        }
      }
      table += "]";
    }
    std::printf("%s\n", table.c_str());
  }
}

// Loud files: on any sink each comes as loud as a stereo file of the same front (within 3 dB),
// and never at full scale (printed: level, peak, share at full scale).
struct LoudRow {
  const char* name;
  int channels;
  bool frontOnly;     // only front left and right sound; else every channel
  bool loudAtTheEnd;  // a quiet second before the loud last fifth: one gain for the whole file
};

const LoudRow kLoudFiles[] = {
    {"mono", 1, false, false},
    {"5.1 front", 6, true, false},
    {"7.1 front", 8, true, false},
    {"5.1 every channel", 6, false, false},
    {"7.1 every channel", 8, false, false},
    {"5.1 every channel, loud at the end", 6, false, true},
};

TEST_P(OnEachSink, LoudFilesReachTheSinkAsLoudAsInStereoAndNeverAtFullScale) {
  constexpr double kLevel = 0.9, kQuiet = 0.3, kSeconds = 1.25;
  const auto print = [&](const std::string& name, const Heard& h, double dB) {
    std::printf("%s on the %s: level %.3f (%+.1f dB), peak %.3f, %.2f %% at full scale\n", name.c_str(),
                std::get<1>(GetParam()).name, h.rms, dB, h.peak, 100 * h.atFull);
  };
  for (const LoudRow& row : kLoudFiles) {
    SCOPED_TRACE(row.name);
    const auto level = [&](int i) { return row.loudAtTheEnd && i < kFileRate ? kQuiet : kLevel; };
    const std::string name = std::string(row.name) + ".wav";
    const Heard stereo =
        PlayAndListen(server, client, media,
                      WriteSound("stereo " + name, 2, kSeconds, [&](int, int i) { return level(i); }), kSeconds);
    ASSERT_GT(stereo.rms, 0.3) << "the stereo file did not reach the sink";
    EXPECT_LT(stereo.atFull, 0.001) << "the stereo file reached full scale";
    print("stereo for " + name, stereo, 0);
    const std::string path =
        WriteSound(name, row.channels, kSeconds, [&](int c, int i) { return !row.frontOnly || c < 2 ? level(i) : 0; });
    const Heard heard = PlayAndListen(server, client, media, path, kSeconds);
    const double dB = heard.rms > 0 ? Decibels(heard.rms, stereo.rms) : -100;
    print(row.name, heard, dB);
    EXPECT_LT(heard.atFull, 0.001) << "reached full scale";
    EXPECT_LT(std::abs(dB), 3.0) << heard.rms << " against " << stereo.rms << " in stereo";
  }
}

INSTANTIATE_TEST_SUITE_P(Sinks, OnEachSink,
                         ::testing::Combine(::testing::ValuesIn(kServers), ::testing::ValuesIn(kSinks)),
                         [](const ::testing::TestParamInfo<ServerAndSink>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// --- The desktop's volume for system sounds ----------------------------------------------

struct RoleVolumeRow {
  const char* name;
  double volume;  // as a mixer's slider shows it
  bool mute;
};

void PrintTo(const RoleVolumeRow& r, std::ostream* os) { *os << "system sounds " << r.name; }

const RoleVolumeRow kSystemSounds[] = {{"Muted", 1.0, true}, {"AtThirtyPercent", 0.3, false}};

using ServerAndVolume = std::tuple<ServerRow, RoleVolumeRow>;

class WithSystemSounds : public ::testing::TestWithParam<ServerAndVolume>, protected SoundOnServer {
 protected:
  WithSystemSounds() : SoundOnServer(std::get<0>(GetParam())) {}
};

// A user who turns the desktop's "System Sounds" down or off (the volume of the role "event")
// still hears the alarm at its file's level: the alarm is not a system sound.
TEST_P(WithSystemSounds, TurnedDownTheAlarmStillReachesTheSinkAtItsLevel) {
  const RoleVolumeRow& row = std::get<1>(GetParam());
  server.SetRoleVolume("event", row.volume, row.mute);
  const Heard heard = PlayAndListen(server, client, media, WriteTone("bell.wav", 2, 0.5, 1), 1);
  const double dB = heard.rms > 0 ? Decibels(heard.rms, 0.5 / std::sqrt(2.0)) : -100;
  std::printf("with system sounds %s the alarm came at %+.1f dB\n", row.name, dB);
  EXPECT_LT(std::abs(dB), 1.0) << "level " << heard.rms;
}

INSTANTIATE_TEST_SUITE_P(Volumes, WithSystemSounds,
                         ::testing::Combine(::testing::ValuesIn(kServers), ::testing::ValuesIn(kSystemSounds)),
                         [](const ::testing::TestParamInfo<ServerAndVolume>& info) {
                           return std::string(std::get<0>(info.param).name) + "_SystemSounds" +
                                  std::get<1>(info.param).name;
                         });

// --- The built program ----------------------------------------------------------------------

class ProgramOn : public ::testing::TestWithParam<ServerRow> {};

// A one-minute countdown with a WAV file, confirmed in its dialog, ends in the sound on the
// server; once it has played, the program runs on without a stream or a client there, and Exit
// leaves nothing either.
TEST_P(ProgramOn, TheAlarmPlaysToTheSinkThenLeavesTheServer) {
  PulseServer server(GetParam().kind, GetParam().driver);
  XSession session(XSession::Options{});
  const WaveFormat f{2, kSourceRate, 16};
  session.Dir().Write("bell.wav", WaveFile(f, SourceSamples()));
  session.Dir().Write("po.x", "[ WaitTime ] =\r\n1\r\n\r\n[ WavFile ] =\r\n" + session.Dir().File("bell.wav") + "\r\n");
  session.XDoTool("mousemove 5 5");
  session.StartProgram(server.ClientEnvironment());
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  // The dialog opens with po.x's wait and file; Enter is OK.
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kCreature); }, 5s)) << "no countdown";
  EXPECT_TRUE(server.OtherClients().empty()) << "on the server before any sound";
  server.StartRecording();

  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature).has_value(); }, 75s));
  ExpectTheSound(WaitForTheSound(server, 10s));
  EXPECT_TRUE(session.WaitUntil([&] { return server.List("sink-inputs").empty(); }, 5s))
      << Joined(server.List("sink-inputs"));
  EXPECT_TRUE(session.WaitUntil([&] { return server.OtherClients().empty(); }, 5s)) << Joined(server.OtherClients());
  EXPECT_TRUE(session.ProgramRunning());

  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  EXPECT_EQ(session.ChooseExitFromTheOpenMenu(), 0);
  EXPECT_TRUE(server.List("sink-inputs").empty()) << Joined(server.List("sink-inputs"));
  EXPECT_TRUE(server.OtherClients().empty()) << Joined(server.OtherClients());
}

INSTANTIATE_TEST_SUITE_P(Servers, ProgramOn, ::testing::ValuesIn(kServers), ServerName);

}  // namespace
