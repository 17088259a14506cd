#pragma once

namespace pom::qt {

struct MediaSetup {
  void (*install)() = nullptr;
  void (*uninstall)() = nullptr;
};

// False, after saying why, when the program cannot run on this display.
bool PrepareEnvironment();
// Only argv[0] is read: the program takes no command line.
int Run(char** argv, const MediaSetup& media);

}  // namespace pom::qt
