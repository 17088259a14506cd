#include "platform/sdl/shared_library.h"

#include <cstdio>

namespace pom::sdl {

void* OpenLibrary(const char* name, const char* what) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) std::fprintf(stderr, "pom: %s: %s\n", what, dlerror());
  return library;
}

void SayFunctionMissing(const char* name, const char* what) {
  std::fprintf(stderr, "pom: %s: %s lacks a function it should have\n", what, name);
}

bool LibraryLoaded(const char* name) {
  void* library = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return false;
  dlclose(library);
  return true;
}

}  // namespace pom::sdl
