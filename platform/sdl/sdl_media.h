// The media output: libsndfile reads the file, SDL2 audio plays it.
// Provides:
// - the wave device, chosen by a ".wav" extension in any letter case, for every encoding and
//   length libsndfile reads;
// - Open, Play and Close that return at once, whatever the file system and the sound server do:
//   the extension is the only check made on the calling thread, the file is opened and its header
//   read on a thread of its own, and each play runs on threads of its own (sdl_output);
// - what turns out later not to play (a file that is missing, unreadable or not a WAV file, an
//   output that does not start) shown in a box with the code's text once it is known, with the
//   play's failure notice, the device staying open until it is closed, as after any play;
// - the completion notice after a sound heard to its end, the device staying open;
// - closing at once, a sound playing or starting included;
// - Japanese texts for every code;
// - libsndfile loaded at the first WAV file, SDL at the first play.
// A rate no output keeps up with is not a playable file.
// Leaves out: other device types, play ranges, waiting plays, the notices for a play that is
// superseded or aborted. A play always starts from the beginning.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/mci.h"

namespace pom::sdl {

// This output's own failures, beyond the shared codes: they travel as codes from the range kept
// for a driver's own errors.
enum class OutputError : MCIERROR {
  NotAFile = MCIERR_BASE + 256 + 1,
  Unreadable = MCIERR_BASE + 256 + 2,
};
constexpr MCIERROR Code(OutputError error) { return static_cast<MCIERROR>(error); }

class SdlOutput;
class SoundOpening;
struct MediaLink;

class SdlMedia : public MediaBackend {
 public:
  SdlMedia();
  // Stops every play still running; their threads close the outputs, and the audio subsystem.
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
  class FailureWindow;

 private:
  void OpenFailed(MCIDEVICEID device, LPARAM opening);
  void OutputFailed(MCIDEVICEID device, LPARAM play);
  void ShowBox(MCIERROR error);

  std::map<MCIDEVICEID, std::unique_ptr<Sound>> m_sounds;
  std::unique_ptr<FailureWindow> m_window;
  std::shared_ptr<MediaLink> m_link;
  MCIDEVICEID m_nextId = 1;
  LPARAM m_plays = 0;
  LPARAM m_openings = 0;
};

// The program's media output, for the entry.
void InstallMedia();
void UninstallMedia();

}  // namespace pom::sdl
