// One play of a sound through SDL2 audio, on threads of its own, so that the user-interface
// thread never waits on the file, the sound server or SDL. Provides: the play's thread, which
// waits for the file's header, starts SDL's audio subsystem and the output (a sound server's
// connection and stream take from a few to tens of milliseconds), folds the file to the
// output's channels when it has fewer, hands the frames over from a reader thread of the play's
// own through a ring, closes the output once its last frame has been heard (reckoned from the
// calls the output holds ahead) and posts the completion notice; a stop at any moment: the
// user-interface thread only marks it, from then on the audio thread hands SDL nothing but
// silence and the play's thread closes the output at once, whatever a stalled read does; an
// output lost with its sound server ends the play with the failure notice; streams named "Pom"
// and "Alarm" with the program's icon and a media role of their own, so that the desktop's
// volume for system sounds leaves the alarm alone. SDL's audio subsystem runs only while an
// output is open or starting and leaves signal handling alone.
// Leaves out: pausing, and the notice for a play that is stopped.
#pragma once

#include <memory>
#include <mutex>

#include "platform/constants.h"
#include "platform/mci.h"

namespace pom::sdl {

class SoundOpening;

// Posted by a play's thread to the media's window when its output did not start: wParam the
// device, lParam the play.
constexpr UINT kOutputFailed = WM_USER + 0x51;

// The media's window, for the plays' threads; null once the media is gone.
struct MediaLink {
  std::mutex lock;
  HWND window = nullptr;
};

class SdlOutput {
 public:
  // Starts the play's thread: the opening's file played from its start, the notice to notify
  // (when not null) once it has been heard to its end; when it cannot start, kOutputFailed to
  // the link's window. Null when no thread can be started.
  static std::shared_ptr<SdlOutput> Start(MCIDEVICEID device, LPARAM play, HWND notify,
                                          std::shared_ptr<SoundOpening> opening, std::shared_ptr<MediaLink> link);
  ~SdlOutput();
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  // From here on nothing more of the play is heard or told; returns at once.
  void Stop();
  LPARAM Play() const { return m_play; }
  // Why it did not start, once kOutputFailed has come.
  MCIERROR Error();

  // Plays of the process whose thread has not ended yet.
  static int Running();

  struct State;
  explicit SdlOutput(std::shared_ptr<State> state, LPARAM play);

 private:
  std::shared_ptr<State> m_state;
  LPARAM m_play;
};

}  // namespace pom::sdl
