// The media output over SDL2 audio. Provides: the wave device, chosen by a ".wav" extension in
// any letter case; decoding by SDL; playing in the background, SDL converting to the output's
// format, with the completion notice posted from the audio thread once the output has taken
// the last sample; closing at once, a playing sound included; Japanese texts for every code it
// returns. SDL is loaded at the first open; its audio subsystem starts at the first play and
// leaves signal handling alone. SDL decodes a file whole into memory on the user-interface
// thread, so a file beyond kMaxWaveFileBytes is refused before it is read.
// Leaves out: other device types, play ranges, waiting plays and the notices for a play that is
// superseded or aborted. A play always starts from the beginning; after the end the output
// stays open, silent, until the device is closed.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/mci.h"

namespace pom::sdl {

// Codes of this output beyond the shared ones, from the range kept for a driver's own errors.
constexpr MCIERROR kErrorNotAFile = MCIERR_BASE + 256 + 1;
constexpr MCIERROR kErrorUnreadable = MCIERR_BASE + 256 + 2;
constexpr MCIERROR kErrorTooLarge = MCIERR_BASE + 256 + 3;

// Over twelve minutes of CD-quality stereo; reading it takes a fraction of a second.
constexpr long long kMaxWaveFileBytes = 128LL << 20;

class SdlMedia : public MediaBackend {
 public:
  SdlMedia();
  // Closes every device still open, then the audio subsystem if it was started.
  ~SdlMedia() override;
  SdlMedia(const SdlMedia&) = delete;
  SdlMedia& operator=(const SdlMedia&) = delete;

  MCIERROR Open(LPCSTR path, MCIDEVICEID* device) override;
  MCIERROR Play(MCIDEVICEID device, HWND notify) override;
  MCIERROR Close(MCIDEVICEID device) override;
  bool ErrorText(MCIERROR error, std::string* text) override;

  struct Sound;

 private:
  bool StartAudio();

  std::map<MCIDEVICEID, std::unique_ptr<Sound>> m_sounds;
  MCIDEVICEID m_nextId = 1;
  bool m_audioStarted = false;
};

// Whether this process has loaded SDL by now: it is loaded at the first open, not at start.
bool SdlLoaded();

// The program's media output, for the entry.
void InstallMedia();
void UninstallMedia();

}  // namespace pom::sdl
