// Each encoding of the table played to its end through mciSendCommand on the SDL media backend;
// a test of one output says where SDL sends the sound (the SDL_AUDIODRIVER its constructor sets)
// and what reached it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/mbcs.h"
#include "platform/sdl/sdl_media.h"
#include "tests/support/encodings.h"
#include "tests/support/mci_client.h"

// The media output, a folder for the files and a client, for a test that plays the table.
class EncodingPlayer {
 protected:
  EncodingPlayer() {
    _setmbcp(CP_UTF8);
    pom::SetMediaBackend(&media);
  }
  ~EncodingPlayer() {
    pom::SetMediaBackend(nullptr);
    unsetenv("SDL_AUDIODRIVER");
  }

  // Makes the row's file with sox and plays it until the notice is in and the output closed;
  // whilePlaying looks at the output before the end. The device is left open.
  void PlayToTheEnd(const EncodingRow& row, MCIDEVICEID* device, const std::function<void()>& whilePlaying = {}) {
    const std::string path = MakeEncoding(dir, row);
    ASSERT_FALSE(path.empty()) << "sox could not make the file";
    const MCIERROR opened = client.Open(path, device);
    ASSERT_EQ(opened, 0u) << MciClient::Text(opened);
    ASSERT_EQ(client.Play(*device), 0u);
    if (whilePlaying) whilePlaying();
    ASSERT_TRUE(client.PumpUntilNotice(kGiveUp)) << "no completion notice";
    ASSERT_TRUE(MciClient::PumpUntil([&] { return media.OutputsOpen() == 0; }, kGiveUp)) << "the output stayed open";
  }

  // Only a fault waits this long.
  static constexpr std::chrono::seconds kGiveUp{10};

  TempDir dir;
  pom::sdl::SdlMedia media;
  MciClient client;
};

// One output, the row its parameter.
class EncodingFixture : public ::testing::TestWithParam<EncodingRow>, protected EncodingPlayer {
 protected:
  void PlayToTheEnd(MCIDEVICEID* device, const std::function<void()>& whilePlaying = {}) {
    EncodingPlayer::PlayToTheEnd(GetParam(), device, whilePlaying);
  }
};

inline std::string EncodingName(const ::testing::TestParamInfo<EncodingRow>& info) { return info.param.name; }
