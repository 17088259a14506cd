/*
 * Opens shared libraries by name and reports failures; symbols are resolved at load, so an
 * unresolved function fails here instead of at its first call.
 */
#include "platform/sdl/shared_library.h"

#include "platform/report.h"

namespace pom::sdl {

void* OpenLibrary(const char* name, const char* what) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) Report("%s: %s", what, dlerror());
  return library;
}

void SayFunctionMissing(const char* name, const char* what) {
  Report("%s: %s lacks a function it should have", what, name);
}

bool LibraryLoaded(const char* name) {
  // RTLD_NOLOAD loads nothing, but a hit adds a reference, which dlclose gives back.
  void* library = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return false;
  dlclose(library);
  return true;
}

}  // namespace pom::sdl
