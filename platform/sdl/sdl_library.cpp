#include "platform/sdl/sdl_library.h"

#include "platform/sdl/sdl_media.h"

#include <dlfcn.h>

#include <cstdio>

namespace pom::sdl {

namespace {

// The SDL 2 runtime's name, as its package installs it.
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

template <typename F>
bool Find(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  return *function != nullptr;
}

const SdlFunctions* Load() {
  // Kept loaded to the end: the audio thread and its sound-server clients live in it.
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "pom: no sound: %s\n", dlerror());
    return nullptr;
  }
  static SdlFunctions f;
  const bool found = Find(library, "SDL_SetHint", &f.SetHint) && Find(library, "SDL_InitSubSystem", &f.InitSubSystem) &&
                     Find(library, "SDL_QuitSubSystem", &f.QuitSubSystem) &&
                     Find(library, "SDL_OpenAudioDevice", &f.OpenAudioDevice) &&
                     Find(library, "SDL_PauseAudioDevice", &f.PauseAudioDevice) &&
                     Find(library, "SDL_CloseAudioDevice", &f.CloseAudioDevice);
  if (!found) {
    std::fprintf(stderr, "pom: no sound: %s lacks a function it should have\n", kLibraryName);
    return nullptr;
  }
  return &f;
}

}  // namespace

const SdlFunctions* Sdl() {
  static const SdlFunctions* const functions = Load();
  return functions;
}

bool SdlLoaded() {
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return false;
  dlclose(library);
  return true;
}

}  // namespace pom::sdl
