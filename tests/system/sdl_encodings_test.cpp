// Every encoding of the table reaches the output: played through mciSendCommand to SDL's disk
// driver, what the output was fed has the loudness envelope of the sound sox encoded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/mbcs.h"
#include "platform/sdl/sdl_media.h"
#include "tests/support/encodings.h"
#include "tests/support/mci_client.h"

namespace {

using namespace std::chrono_literals;

class Encodings : public ::testing::TestWithParam<EncodingRow> {
 protected:
  Encodings() {
    _setmbcp(CP_UTF8);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.File("output.raw").c_str(), 1);
    pom::SetMediaBackend(&media);
  }
  ~Encodings() override {
    pom::SetMediaBackend(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  TempDir dir;
  pom::sdl::SdlMedia media;
  MciClient client;
};

TEST_P(Encodings, ReachTheOutputWhole) {
  const EncodingRow& row = GetParam();
  const std::string path = MakeEncoding(dir, row);
  ASSERT_FALSE(path.empty()) << "sox could not make the file";

  MCIDEVICEID device = 0;
  ASSERT_EQ(client.Open(path, &device), 0u) << MciClient::Text(client.Open(path, &device));
  ASSERT_EQ(client.Play(device), 0u);
  ASSERT_TRUE(client.PumpUntilNotice(10s)) << "no completion notice";
  ASSERT_TRUE(MciClient::PumpUntil([&] { return media.OutputsOpen() == 0; }, 10s)) << "the output stayed open";
  EXPECT_EQ(MciClient::Close(device), 0u);

  const auto got = Envelope(Mono(dir.Read("output.raw"), row.channels, row.isFloat), row.rate);
  const EnvelopeMatch match = FindEnvelope(SourceEnvelope(), got);
  EXPECT_GT(match.correlation, 0.95) << "the output does not sound like the file";
  EXPECT_GT(match.level, 0.8) << "too quiet";
  EXPECT_LT(match.level, 1.25) << "too loud";
}

INSTANTIATE_TEST_SUITE_P(Table, Encodings, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
