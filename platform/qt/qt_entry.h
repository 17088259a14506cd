// The program's entry on the real backend: the checks before the toolkit starts (an X display,
// the session kind) and the run of the application object on it, with the media output that the
// caller installs once the toolkit is up.
#pragma once

namespace pom::qt {

// Installs and removes the media backend around the run.
struct MediaSetup {
  void (*install)() = nullptr;
  void (*uninstall)() = nullptr;
};

// False, after saying why, when the program cannot run on this display.
bool PrepareEnvironment();
// Only argv[0] is read: the program takes no command line.
int Run(char** argv, const MediaSetup& media);

}  // namespace pom::qt
