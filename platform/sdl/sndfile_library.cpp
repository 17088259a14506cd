#include "platform/sdl/sndfile_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace pom::sdl {

namespace {

// The libsndfile runtime's name, as its package installs it.
constexpr const char* kLibraryName = "libsndfile.so.1";

template <typename F>
bool Find(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  return *function != nullptr;
}

const SndfileFunctions* Load() {
  // Kept loaded to the end: an open file's decoder state lives in it.
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "pom: no sound files: %s\n", dlerror());
    return nullptr;
  }
  static SndfileFunctions f;
  const bool found = Find(library, "sf_open_fd", &f.OpenFd) && Find(library, "sf_close", &f.Close) &&
                     Find(library, "sf_seek", &f.Seek) && Find(library, "sf_readf_short", &f.ReadShort) &&
                     Find(library, "sf_readf_float", &f.ReadFloat);
  if (!found) {
    std::fprintf(stderr, "pom: no sound files: %s lacks a function it should have\n", kLibraryName);
    return nullptr;
  }
  return &f;
}

}  // namespace

const SndfileFunctions* Sndfile() {
  static const SndfileFunctions* const functions = Load();
  return functions;
}

bool SndfileLoaded() {
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return false;
  dlclose(library);
  return true;
}

}  // namespace pom::sdl
