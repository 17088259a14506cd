// The media output: libsndfile reads the file, SDL2 audio plays it. Provides: the wave device,
// chosen by a ".wav" extension in any letter case, for every encoding and length libsndfile
// reads; opening reads only the header, and the frames are decoded on the audio thread as the
// output takes them; Play returns at once and a thread of the play's own starts the output (a
// sound server's connection and stream take from a few to tens of milliseconds), and when the
// output cannot start there, the code's text is shown in a box once it is known, the device
// staying open as after any play; SDL converts to the output's format and rate, and more
// channels than the default output has (mono included) are folded to it here; once the output has taken the
// last frame, the play's thread closes it when that frame has been heard (reckoned from the
// calls the output holds ahead), and the completion notice follows, so nothing streams or wakes
// after the end while the device stays open; closing at once, a playing or starting sound
// included: the user-interface thread only marks the output stopped, and the play's thread
// closes it, as the audio thread may be sleeping in SDL or waiting on a stalled read; streams
// named "Pom" with its icon and a role of their own; Japanese texts for every code it returns. A
// rate no output keeps up with is not a playable file. libsndfile is loaded at the first WAV
// file, SDL at the first play; SDL's audio subsystem runs only while an output is open or
// starting and leaves signal handling alone.
// Leaves out: other device types, play ranges, waiting plays and the notices for a play that is
// superseded or aborted. A play always starts from the beginning.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/mci.h"

namespace pom::sdl {

// Codes of this output beyond the shared ones, from the range kept for a driver's own errors.
constexpr MCIERROR kErrorNotAFile = MCIERR_BASE + 256 + 1;
constexpr MCIERROR kErrorUnreadable = MCIERR_BASE + 256 + 2;

class SdlMedia : public MediaBackend {
 public:
  SdlMedia();
  // Closes every device still open, and with them the audio subsystem.
  ~SdlMedia() override;
  SdlMedia(const SdlMedia&) = delete;
  SdlMedia& operator=(const SdlMedia&) = delete;

  MCIERROR Open(LPCSTR path, MCIDEVICEID* device) override;
  MCIERROR Play(MCIDEVICEID device, HWND notify) override;
  MCIERROR Close(MCIDEVICEID device) override;
  bool ErrorText(MCIERROR error, std::string* text) override;

  // Plays whose thread has not ended yet: one for each sound starting or not yet played to its
  // end, and those stopped whose close has not come through yet.
  int OutputsOpen() const;

  struct Sound;
  struct Output;
  struct Outputs;
  struct WindowLink;
  class FailureWindow;

 private:
  void Failed(MCIDEVICEID device, LPARAM play);
  static void CloseOutput(Sound& s);

  std::map<MCIDEVICEID, std::unique_ptr<Sound>> m_sounds;
  std::unique_ptr<FailureWindow> m_window;
  std::shared_ptr<WindowLink> m_link;
  MCIDEVICEID m_nextId = 1;
  LPARAM m_plays = 0;
};

// The program's media output, for the entry.
void InstallMedia();
void UninstallMedia();

}  // namespace pom::sdl
