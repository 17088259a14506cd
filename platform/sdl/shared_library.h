// The media output's libraries are loaded at their first use, not at start.
// Provides: the load of a library by its name, kept loaded to the end of the process; the look-up
// of its functions by name; whether it is loaded yet. A failure is reported as "<what>: ...".
// Leaves out unloading: what the libraries start lives in them to the end.
#pragma once

#include <dlfcn.h>

namespace pom::sdl {

// The library, or null when it does not load (said).
void* OpenLibrary(const char* name, const char* what);
// Says that the library lacks a function it should have.
void SayFunctionMissing(const char* name, const char* what);
// Whether the library is loaded in this process.
bool LibraryLoaded(const char* name);

template <typename F>
bool Find(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  return *function != nullptr;
}

// Loads the library and has bind look up its functions (with Find); the functions, or null when
// the library does not load or lacks one (said). Called once for each set of functions.
template <typename Functions>
const Functions* LoadFunctions(const char* name, const char* what, bool (*bind)(void* library, Functions* f)) {
  void* library = OpenLibrary(name, what);
  if (!library) return nullptr;
  static Functions f;
  if (!bind(library, &f)) {
    SayFunctionMissing(name, what);
    return nullptr;
  }
  return &f;
}

}  // namespace pom::sdl
