// What SDL's disk driver writes for a sound of so many channels at a rate, told in the test's own
// process once a sound has played there. SDL 2 writes the samples as fed, and has no default
// output to fold more channels to. SDL 3 (also under SDL 2's name, as sdl2-compat) tells a
// default of two channels at 44.1 kHz, which the player folds more channels to (in float), and
// opens its device at no less than that, converting fewer channels and lower rates up.
#pragma once

#include <dlfcn.h>

#include <algorithm>

struct DiskFormat {
  int channels;
  int rate;
  bool isFloat;
  bool operator==(const DiskFormat&) const = default;
};

inline bool PlayedThroughSdl3() {
  void* sdl3 = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (sdl3) dlclose(sdl3);
  return sdl3 != nullptr;
}

inline DiskFormat DiskWrites(const DiskFormat& fed) {
  if (!PlayedThroughSdl3()) return fed;
  return DiskFormat{2, std::max(fed.rate, 44100), fed.isFloat || fed.channels > 2};
}
