// SDL is loaded at the first sound, not at start: on most days the creature plays nothing for
// hours, and the library with the sound-server clients it brings along is about 2 MB resident.
// Provides: the few SDL functions the media output calls, looked up once; a failed load is said
// once on the standard error and leaves the output without sound.
#pragma once

#include <SDL.h>

namespace pom::sdl {

struct SdlLibrary {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
  decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
  // Null before SDL 2.24, which cannot say what the default output has.
  decltype(&SDL_GetDefaultAudioInfo) GetDefaultAudioInfo;
  // Null before SDL 2.0.16. SDL keeps data of its own (its error text) for each thread that calls
  // it and frees it only for its own threads.
  decltype(&SDL_TLSCleanup) TLSCleanup;
  decltype(&SDL_free) Free;
};

// Null when the library or one of its functions cannot be found; looked up at the first call.
const SdlLibrary* Sdl();

// Whether this process has loaded SDL by now: it is loaded at the first play, not at start.
bool SdlLoaded();

}  // namespace pom::sdl
