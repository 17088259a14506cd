// main: the program's entry, which runs the one application object on the real backends: Qt on
// X11 for the window system, SDL for the sound output. It sits above both so that neither
// backend knows the other.
#include <cstdio>

#include "app/command_line.h"
#include "platform/qt/qt_entry.h"
#include "platform/report.h"
#include "platform/sdl/sdl_media.h"
#include "res/resources.h"

int main(int argc, char** argv) {
  // Named before anything can fail, so that every report carries the name it was started by.
  pom::SetProgramName(argv[0]);
  // Answered without a display, and without starting the creature.
  if (const auto answer = pom::CommandLineAnswer(argc, argv, pom::res::kVersionBlock)) {
    if (std::fputs(answer->c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      pom::ReportSystemError("cannot write to the standard output");
      return 1;
    }
    return 0;
  }
  if (!pom::qt::PrepareEnvironment()) return 1;
  return pom::qt::Run(argv, pom::qt::MediaSetup{pom::sdl::InstallMedia, pom::sdl::UninstallMedia});
}
