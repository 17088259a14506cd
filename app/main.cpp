// main: the program's entry, which runs the one application object on the real backends: Qt on
// X11 for the window system, SDL for the sound output. It sits above both so that neither
// backend knows the other.
#include "platform/qt/qt_entry.h"
#include "platform/report.h"
#include "platform/sdl/sdl_media.h"

int main(int, char** argv) {
  // Named before anything can fail, so that every report carries the name it was started by.
  pom::SetProgramName(argv[0]);
  if (!pom::qt::PrepareEnvironment()) return 1;
  return pom::qt::Run(argv, pom::qt::MediaSetup{pom::sdl::InstallMedia, pom::sdl::UninstallMedia});
}
