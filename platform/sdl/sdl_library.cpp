#include "platform/sdl/sdl_library.h"

#include "platform/sdl/shared_library.h"

namespace pom::sdl {

namespace {

// The SDL 2 runtime's name, as its package installs it.
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

bool Bind(void* library, SdlLibrary* f) {
  Find(library, "SDL_GetDefaultAudioInfo", &f->GetDefaultAudioInfo);
  Find(library, "SDL_TLSCleanup", &f->TLSCleanup);
  return Find(library, "SDL_SetHint", &f->SetHint) && Find(library, "SDL_InitSubSystem", &f->InitSubSystem) &&
         Find(library, "SDL_QuitSubSystem", &f->QuitSubSystem) &&
         Find(library, "SDL_OpenAudioDevice", &f->OpenAudioDevice) &&
         Find(library, "SDL_PauseAudioDevice", &f->PauseAudioDevice) &&
         Find(library, "SDL_CloseAudioDevice", &f->CloseAudioDevice) && Find(library, "SDL_free", &f->Free) &&
         Find(library, "SDL_GetCurrentAudioDriver", &f->GetCurrentAudioDriver) &&
         Find(library, "SDL_GetAudioDeviceStatus", &f->GetAudioDeviceStatus);
}

}  // namespace

const SdlLibrary* Sdl() {
  // Kept loaded to the end: the audio thread and its sound-server clients live in it.
  static const SdlLibrary* const functions = LoadFunctions(kLibraryName, Bind);
  return functions;
}

bool SdlLoaded() { return LibraryLoaded(kLibraryName); }

}  // namespace pom::sdl
