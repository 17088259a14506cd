#pragma once

namespace pom::qt {

struct MediaSetup {
  void (*install)() = nullptr;
  void (*uninstall)() = nullptr;
};

// False, after saying why, when the program cannot run on this display.
bool PrepareEnvironment();
int Run(int argc, char** argv, const MediaSetup& media);

}  // namespace pom::qt
