/*
 * Wraps dlopen; the loaded check gives back the reference its probe takes, leaving the library's
 * count unchanged.
 */
#include "platform/sdl/shared_library.h"

namespace pom::sdl {

void* OpenLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

bool LibraryLoaded(const char* name) {
  void* library = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return false;
  dlclose(library);
  return true;
}

}  // namespace pom::sdl
