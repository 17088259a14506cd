// libsndfile is loaded at the first WAV file, as SDL is: with the codec libraries it brings
// along it is over a megabyte resident, and most days the creature plays nothing.
// Provides: the few libsndfile functions the media output calls, looked up once; a failed load
// is said once on the standard error and leaves every file unplayable.
#pragma once

#include <sndfile.h>

namespace pom::sdl {

struct SndfileLibrary {
  decltype(&sf_open_fd) OpenFd;
  decltype(&sf_close) Close;
  decltype(&sf_readf_short) ReadShort;
  decltype(&sf_readf_float) ReadFloat;
};

// Null when the library or one of its functions cannot be found; looked up at the first call.
const SndfileLibrary* Sndfile();

// Whether this process has loaded libsndfile by now.
bool SndfileLoaded();

}  // namespace pom::sdl
