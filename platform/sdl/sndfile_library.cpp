#include "platform/sdl/sndfile_library.h"

#include "platform/sdl/shared_library.h"

namespace pom::sdl {

namespace {

// The libsndfile runtime's name, as its package installs it.
constexpr const char* kLibraryName = "libsndfile.so.1";

bool Bind(void* library, SndfileLibrary* f) {
  return Find(library, "sf_open_fd", &f->OpenFd) && Find(library, "sf_close", &f->Close) &&
         Find(library, "sf_readf_short", &f->ReadShort) && Find(library, "sf_readf_float", &f->ReadFloat);
}

}  // namespace

const SndfileLibrary* Sndfile() {
  // Kept loaded to the end: an open file's decoder state lives in it.
  static const SndfileLibrary* const functions = LoadFunctions(kLibraryName, Bind);
  return functions;
}

bool SndfileLoaded() { return LibraryLoaded(kLibraryName); }

}  // namespace pom::sdl
