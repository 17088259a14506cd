// Every encoding of the table reaches the output: played through mciSendCommand to SDL's disk
// driver, what the output was fed has the loudness envelope of the sound sox encoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/disk_output.h"
#include "tests/support/encoding_fixture.h"

namespace {

class Encodings : public EncodingFixture {
 protected:
  Encodings() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.File("output.raw").c_str(), 1);
  }
  ~Encodings() override { unsetenv("SDL_DISKAUDIOFILE"); }
};

TEST_P(Encodings, ReachTheOutputWhole) {
  const EncodingRow& row = GetParam();
  MCIDEVICEID device = 0;
  ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(&device));
  EXPECT_EQ(MciClient::Close(device), 0u);

  const DiskFormat written = DiskWrites(DiskFormat{row.channels, row.rate, row.isFloat});
  const EnvelopeMatch match =
      FindEnvelopeIn(SourceEnvelope(), Mono(dir.Read("output.raw"), written.channels, written.isFloat), written.rate);
  EXPECT_GT(match.correlation, 0.95) << "the output does not sound like the file";
  EXPECT_GT(match.level, 0.8) << "too quiet";
  EXPECT_LT(match.level, 1.25) << "too loud";
}

INSTANTIATE_TEST_SUITE_P(Table, Encodings, ::testing::ValuesIn(kEncodings), EncodingName);

}  // namespace
