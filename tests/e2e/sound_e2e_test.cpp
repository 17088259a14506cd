// Sound through a real PulseAudio server, started by each test with a null sink whose monitor
// parec records: every encoding of the table, and the built program's alarm. What reached the
// sink is compared with the file by its loudness envelope (the server resamples and mixes); after
// the end no stream and no client of the player is left on the server, while the device stays
// open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/pulse_server.h"
#include "tests/support/encoding_fixture.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Waits until the recording holds the sound; the best match found by then.
EnvelopeMatch WaitForTheSound(const PulseServer& server, std::chrono::milliseconds timeout) {
  const auto expected = SourceEnvelope();
  const auto end = std::chrono::steady_clock::now() + timeout;
  EnvelopeMatch match;
  do {
    const auto mono = Mono(server.Recorded(), PulseServer::kChannels, false);
    match = FindEnvelopeIn(expected, mono, PulseServer::kRate);
    const std::size_t windows = mono.size() / static_cast<std::size_t>(PulseServer::kRate / 100);
    if (match.correlation > 0.9 && match.at + expected.size() <= windows) break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return match;
}

class EncodingsOnPulseAudio : public EncodingFixture {
 protected:
  EncodingsOnPulseAudio() { server.UseInThisProcess(); }
  ~EncodingsOnPulseAudio() override { unsetenv("PULSE_SERVER"); }

  PulseServer server;
};

TEST_P(EncodingsOnPulseAudio, ReachTheSinkAndLeaveNothingOnTheServerAfterTheEnd) {
  server.StartRecording();
  MCIDEVICEID device = 0;
  ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(
      &device, [&] { EXPECT_EQ(server.List("sink-inputs").size(), 1u) << "no stream while it plays"; }));

  // The device is still open; the server has nothing of it.
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.List("sink-inputs").empty(); }, 5s))
      << Joined(server.List("sink-inputs"));
  EXPECT_TRUE(MciClient::PumpUntil([&] { return server.OtherClients().empty(); }, 5s))
      << Joined(server.OtherClients());
  const EnvelopeMatch match = WaitForTheSound(server, 10s);
  EXPECT_GT(match.correlation, 0.9) << "the sink did not get the sound; level " << match.level << " at " << match.at;
  EXPECT_GT(match.level, 0.7) << "too quiet";
  EXPECT_LT(match.level, 1.4) << "too loud";
  EXPECT_EQ(MciClient::Close(device), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, EncodingsOnPulseAudio, ::testing::ValuesIn(kEncodings), EncodingName);

// The built program: a one-minute countdown with a WAV file, confirmed in its dialog, ends in the
// sound on the server; once it has played, the program runs on without a stream or a client there.
TEST(ProgramOnPulseAudio, TheAlarmPlaysToTheSinkThenLeavesTheServer) {
  PulseServer server;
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
  const EnvelopeMatch match = WaitForTheSound(server, 10s);
  EXPECT_GT(match.correlation, 0.9) << "the sink did not get the sound; level " << match.level << " at " << match.at;
  EXPECT_GT(match.level, 0.7) << "too quiet";
  EXPECT_LT(match.level, 1.4) << "too loud";
  EXPECT_TRUE(session.WaitUntil([&] { return server.List("sink-inputs").empty(); }, 5s))
      << Joined(server.List("sink-inputs"));
  EXPECT_TRUE(session.WaitUntil([&] { return server.OtherClients().empty(); }, 5s)) << Joined(server.OtherClients());
  EXPECT_TRUE(session.ProgramRunning());
}

}  // namespace
